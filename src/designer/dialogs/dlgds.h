#pragma once
// The connection-string dialog behind a data source's "DSN" button. It composes the
// strings the data layer opens: a SQLite file, an ODBC data source or driver from
// unixODBC's lists, a PostgreSQL server, an OLAP server over XMLA, the embedded cube.
// Keys it has no field for are kept as written. The password is shown masked and is
// used to test the connection only: like the initialisation string it stands in for,
// the returned text never carries it.

#include <QDialog>

class QComboBox;
class QFormLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class CDlgDS : public QDialog {
    Q_OBJECT
public:
    enum Kind { Sqlite, Odbc, PostgreSql, Xmla, Cube };

    explicit CDlgDS(QWidget* parent = nullptr);

    // Fills the fields from `value`; false when the text names no provider the data
    // layer knows how to read (the new-connection form is shown then).
    bool SetConnection(const QString& value);
    // The string the fields make, without the password.
    QString Connection() const { return compose(false); }
    // Opens the connection the fields make, password included, and shows the outcome;
    // true when it opened.
    bool TestConnection();

    Kind CurrentKind() const;
    void SetKind(Kind kind);
    QComboBox* KindBox() const { return m_pKind; }
    QLineEdit* Field(const QString& key) const;
    QLineEdit* OtherKeys() const { return m_pOther; }
    QComboBox* OdbcSources() const { return m_pDsn; }
    QComboBox* OdbcDrivers() const { return m_pDriver; }
    QRadioButton* UseDriver() const { return m_pUseDriver; }
    QLabel* TestResult() const { return m_pResult; }
    // The file browser of the "Data Source" row, offered for database files only.
    QPushButton* BrowseSource() const { return m_pBrowseSource; }

private:
    QString compose(bool withPassword) const;
    void showFieldsOfKind();
    void browse(QLineEdit* edit, const QString& filter);

    QFormLayout* m_pForm = nullptr;
    QComboBox* m_pKind = nullptr;
    QLineEdit* m_pDataSource = nullptr;
    QLineEdit* m_pCubeDef = nullptr;
    QLineEdit* m_pPort = nullptr;
    QLineEdit* m_pCatalog = nullptr;
    QLineEdit* m_pUser = nullptr;
    QLineEdit* m_pPassword = nullptr;
    QLineEdit* m_pDatabase = nullptr;
    QLineEdit* m_pOther = nullptr;
    QComboBox* m_pDsn = nullptr;
    QComboBox* m_pDriver = nullptr;
    QRadioButton* m_pUseDsn = nullptr;
    QRadioButton* m_pUseDriver = nullptr;
    QWidget* m_pOdbcRow = nullptr;
    QWidget* m_pSourceRow = nullptr;
    QPushButton* m_pBrowseSource = nullptr;
    QWidget* m_pCubeRow = nullptr;
    QLabel* m_pResult = nullptr;
    QLabel* m_pNote = nullptr;
    // The provider as the string gave it ("MSOLAP.3"), kept while its kind stays.
    QString m_strProvider;
    Kind m_providerKind = Sqlite;
    // An ODBC string without "Provider" stays without one.
    bool m_bOdbcWithoutProvider = false;
};

// The editor behind the "DSN" button: the composed string after OK; "" (no change)
// after Cancel, for the same string, and after the box for a string without a provider.
QString DlgDSRun(QWidget* parent, const QString& value);
