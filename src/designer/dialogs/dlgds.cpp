/*
 * Edits a connection string through a form whose rows change with the chosen kind of source.
 * SetConnection parses an incoming string with ConnectionString, picks the kind from its Provider
 * value, fills the matching fields and collects the keys no field reads into the Other keys line.
 * compose rebuilds a string from the fields in a fixed key order, then adds Provider and the other
 * keys back. The provider text and kind read from the string are kept as state, so compose can
 * write the same provider again while the kind is unchanged. DlgDSRun checks the string, runs the
 * dialog and returns a result only when it differs from the input.
 */
#include "designer/dialogs/dlgds.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "designer/databar.h"
#include "designer/dialogs/contentsize.h"
#include "designer/dialogs/odbclists.h"
#include "designer/translate.h"
#include "model/app/uiservices.h"
#include "model/db/connectionstring.h"
#include "model/db/dbconnection.h"
#include "model/db/dberror.h"

namespace {
// Ids stored on the buttons and the note under kControlId, set before TranslateDialog runs.
enum Control { IDOK = 1, IDCANCEL = 2, IDC_TEST = 1101, IDC_NOTE = 1102 };

struct KindInfo {
    const char* title;
    const char* provider;  // written for a new string of this kind
};
// Indexed both by Kind and by the combo box row, so the order must stay Sqlite, Odbc, PostgreSql,
// Xmla, Cube. CurrentKind casts the row index to a Kind, and compose reads kKinds[kind].provider.
const KindInfo kKinds[] = {
    {"SQLite database file", "SQLite"},
    {"ODBC data source or driver", "MSDASQL"},
    {"PostgreSQL server", "PostgreSQL"},
    {"OLAP server (XMLA)", "MSOLAP"},
    {"Embedded cube (SQLite star schema)", "ZorvekCube"},
};

// A case-insensitive prefix test, so a provider name with a suffix after the known prefix still
// maps to its kind.
bool startsWith(const QString& text, const char* prefix)
{
    return text.startsWith(QLatin1String(prefix), Qt::CaseInsensitive);
}

bool same(const QString& key, const char* name)
{
    return key.compare(QLatin1String(name), Qt::CaseInsensitive) == 0;
}

bool isPassword(const QString& key)
{
    // Both spellings go to the single password field, whatever the kind.
    return same(key, "Password") || same(key, "PWD");
}

// A value as the data layer's reader takes it back whole.
QString quoted(const QString& value)
{
    // A value is written bare only when a reader gets it back unchanged: no semicolon, no edge
    // spaces, and no leading quote or brace. Otherwise it is wrapped in double quotes with inner
    // quotes doubled, so a;b becomes "a;b" and "x becomes """x".
    const bool plain = !value.contains(u';') && value.trimmed() == value &&
                       !value.startsWith(u'"') && !value.startsWith(u'\'') && !value.startsWith(u'{');
    if (plain)
        return value;
    return u'"' + QString(value).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString braced(const QString& value)
{
    // ODBC driver names are wrapped in braces with any closing brace doubled, so a}b becomes
    // {a}}b}.
    return u'{' + QString(value).replace(u'}', QStringLiteral("}}")) + u'}';
}

// Keys each kind reads into a field of its own.
QStringList fieldKeys(CDlgDS::Kind kind)
{
    // These keys stay out of Other keys because a field or the ODBC controls hold them. Any other
    // key is kept raw in Other keys, for example User ID in a SQLite string.
    switch (kind) {
    case CDlgDS::Sqlite: return {"Data Source"};
    case CDlgDS::Cube: return {"Data Source", "Cube Definition"};
    case CDlgDS::PostgreSql: return {"Initial Catalog", "Data Source", "User ID", "Password", "Port"};
    case CDlgDS::Xmla: return {"Initial Catalog", "Data Source", "User ID", "Password"};
    case CDlgDS::Odbc: return {"DSN", "Driver", "Database", "UID", "PWD"};
    }
    return {};
}

QLineEdit* lineEdit(QWidget* parent)
{
    auto* edit = new QLineEdit(parent);
    edit->setClearButtonEnabled(true);
    return edit;
}

QWidget* withButton(QLineEdit* edit, QPushButton* button)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}
}

CDlgDS::CDlgDS(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Data Source Connection"));
    resize(560, 420);
    m_pKind = new QComboBox(this);
    for (const KindInfo& kind : kKinds)
        m_pKind->addItem(QString::fromLatin1(kind.title));

    m_pDataSource = lineEdit(this);
    m_pBrowseSource = new QPushButton(QStringLiteral("..."), this);
    m_pSourceRow = withButton(m_pDataSource, m_pBrowseSource);
    m_pCubeDef = lineEdit(this);
    auto* browseCube = new QPushButton(QStringLiteral("..."), this);
    m_pCubeRow = withButton(m_pCubeDef, browseCube);
    m_pPort = lineEdit(this);
    m_pCatalog = lineEdit(this);
    m_pUser = lineEdit(this);
    // Built directly rather than through lineEdit, so the password edit has no clear button.
    m_pPassword = new QLineEdit(this);
    m_pPassword->setEchoMode(QLineEdit::Password);
    m_pDatabase = lineEdit(this);
    m_pOther = lineEdit(this);

    // The ODBC controls share one form row: a radio choice between a data source name and a
    // driver, plus Database, which only the driver choice writes.
    m_pOdbcRow = new QWidget(this);
    auto* odbc = new QFormLayout(m_pOdbcRow);
    odbc->setContentsMargins(0, 0, 0, 0);
    m_pUseDsn = new QRadioButton(QStringLiteral("Data source name"), m_pOdbcRow);
    m_pUseDriver = new QRadioButton(QStringLiteral("Driver"), m_pOdbcRow);
    m_pDsn = new QComboBox(m_pOdbcRow);
    m_pDsn->setEditable(true);
    // Editable, so a name missing from the OdbcDataSources or OdbcDrivers lists can still be typed
    // in.
    m_pDsn->addItems(::OdbcDataSources());
    m_pDriver = new QComboBox(m_pOdbcRow);
    m_pDriver->setEditable(true);
    m_pDriver->addItems(::OdbcDrivers());
    // QButtonGroup is exclusive by default, so exactly one of the two radios stays checked.
    auto* group = new QButtonGroup(m_pOdbcRow);
    group->addButton(m_pUseDsn);
    group->addButton(m_pUseDriver);
    m_pUseDsn->setChecked(true);
    odbc->addRow(m_pUseDsn, m_pDsn);
    odbc->addRow(m_pUseDriver, m_pDriver);
    odbc->addRow(QStringLiteral("Database:"), m_pDatabase);
    auto enableOdbc = [this] {
        m_pDsn->setEnabled(m_pUseDsn->isChecked());
        m_pDriver->setEnabled(m_pUseDriver->isChecked());
        m_pDatabase->setEnabled(m_pUseDriver->isChecked());
    };
    // Only one radio is connected: in the exclusive group, checking either one toggles m_pUseDsn
    // too, so the lambda runs on every change.
    connect(m_pUseDsn, &QRadioButton::toggled, this, enableOdbc);
    // Runs once so the starting state, with DSN checked, disables the driver box and Database.
    enableOdbc();

    // Rows are added by widget so that showFieldsOfKind can hide each one with setRowVisible on
    // the same widget.
    m_pForm = new QFormLayout;
    m_pForm->addRow(QStringLiteral("Provider:"), m_pKind);
    m_pForm->addRow(QStringLiteral("Data Source:"), m_pSourceRow);
    m_pForm->addRow(QStringLiteral("Cube Definition:"), m_pCubeRow);
    m_pForm->addRow(QStringLiteral("ODBC:"), m_pOdbcRow);
    m_pForm->addRow(QStringLiteral("Initial Catalog:"), m_pCatalog);
    m_pForm->addRow(QStringLiteral("Port:"), m_pPort);
    m_pForm->addRow(QStringLiteral("User ID:"), m_pUser);
    m_pForm->addRow(QStringLiteral("Password:"), m_pPassword);
    m_pForm->addRow(QStringLiteral("Other keys:"), m_pOther);

    m_pNote = new QLabel(QStringLiteral("The password is used to test the connection and is not "
                                        "stored with the report."),
                         this);
    m_pNote->setWordWrap(true);
    m_pNote->setProperty(kControlId, IDC_NOTE);
    auto* test = new QPushButton(QStringLiteral("Test Connection"), this);
    test->setProperty(kControlId, IDC_TEST);
    m_pResult = new QLabel(this);
    m_pResult->setWordWrap(true);
    m_pResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* testRow = new QHBoxLayout;
    testRow->addWidget(test);
    testRow->addWidget(m_pResult, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setProperty(kControlId, IDOK);
    buttons->button(QDialogButtonBox::Cancel)->setProperty(kControlId, IDCANCEL);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_pForm);
    layout->addWidget(m_pNote);
    layout->addLayout(testRow);
    layout->addStretch(1);
    layout->addWidget(buttons);

    // A change of kind redraws the rows and clears the result of a test made for the previous
    // kind.
    connect(m_pKind, &QComboBox::currentIndexChanged, this, [this] {
        showFieldsOfKind();
        m_pResult->clear();
    });
    connect(m_pBrowseSource, &QPushButton::clicked, this, [this] {
        browse(m_pDataSource, QStringLiteral("SQLite databases (*.db *.sqlite *.sqlite3);;All Files (*)"));
    });
    connect(browseCube, &QPushButton::clicked, this, [this] {
        browse(m_pCubeDef, QStringLiteral("Cube definitions (*.cube);;All Files (*)"));
    });
    connect(test, &QPushButton::clicked, this, &CDlgDS::TestConnection);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    TranslateDialog(this, QStringLiteral("DS"));
    // Runs last so the rows first shown match row 0 of the combo box, SQLite.
    showFieldsOfKind();
}

CDlgDS::Kind CDlgDS::CurrentKind() const
{
    // The row index is the Kind, because the rows were added in kKinds order.
    return Kind(m_pKind->currentIndex());
}

void CDlgDS::SetKind(Kind kind)
{
    // setCurrentIndex emits currentIndexChanged only when the row actually changes, so
    // showFieldsOfKind is also called directly for the same-kind case.
    m_pKind->setCurrentIndex(int(kind));
    showFieldsOfKind();
}

QLineEdit* CDlgDS::Field(const QString& key) const
{
    // Keys match case-insensitively, so Field("user id") returns the User ID edit. DSN, Driver and
    // UID return nullptr, since those values sit in the combo boxes or the shared User ID edit.
    const std::pair<const char*, QLineEdit*> fields[] = {
        {"Data Source", m_pDataSource}, {"Cube Definition", m_pCubeDef}, {"Port", m_pPort},
        {"Initial Catalog", m_pCatalog}, {"User ID", m_pUser},           {"Password", m_pPassword},
        {"Database", m_pDatabase},
    };
    for (const auto& [name, edit] : fields)
        if (same(key, name))
            return edit;
    return nullptr;
}

void CDlgDS::showFieldsOfKind()
{
    const Kind kind = CurrentKind();
    // For Xmla, for example, the form shows Data Source without the browse button, Initial
    // Catalog, User ID, Password and the note. It hides Port, Cube Definition and the ODBC row.
    const bool file = kind == Sqlite || kind == Cube;
    const bool server = kind == PostgreSql || kind == Xmla;
    m_pForm->setRowVisible(m_pSourceRow, kind != Odbc);
    m_pBrowseSource->setVisible(file);
    m_pForm->setRowVisible(m_pCubeRow, kind == Cube);
    m_pForm->setRowVisible(m_pOdbcRow, kind == Odbc);
    m_pForm->setRowVisible(m_pCatalog, server);
    m_pForm->setRowVisible(m_pPort, kind == PostgreSql);
    m_pForm->setRowVisible(m_pUser, !file);
    m_pForm->setRowVisible(m_pPassword, !file);
    m_pNote->setVisible(!file);
    // The one Data Source edit takes a URL, a host or a file path, so its hint changes with the
    // kind.
    const char* source = kind == Xmla ? "Server address (http:// or https://)"
                         : server     ? "Server host"
                                      : "Database file";
    m_pDataSource->setPlaceholderText(QString::fromLatin1(source));
    m_pCatalog->setPlaceholderText(kind == Xmla ? QStringLiteral("Catalog") : QStringLiteral("Database"));
}

void CDlgDS::browse(QLineEdit* edit, const QString& filter)
{
    // Starts from the edit's current text and accepts only an existing file; on Cancel the edit
    // keeps its text.
    QFileDialog dialog(this, QString(), edit->text(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (ExecAtContentSize(&dialog) == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        edit->setText(dialog.selectedFiles().first());
}

bool CDlgDS::SetConnection(const QString& value)
{
    const QString trimmed = value.trimmed();
    // A bare file name is a SQLite database to the data layer.
    if (!trimmed.contains(u'=')) {
        // A value such as sales.db is taken as a path, and the stored provider state is left as it
        // was.
        SetKind(Sqlite);
        m_pDataSource->setText(trimmed);
        return true;
    }
    const ConnectionString connection(value);
    // An empty Provider is read as ODBC. A provider matching no known prefix returns false before
    // any field or state changes.
    const QString provider = connection.Value(QStringLiteral("Provider"));
    Kind kind;
    if (provider.isEmpty() || startsWith(provider, "MSDASQL"))
        kind = Odbc;
    else if (startsWith(provider, "SQLite"))
        kind = Sqlite;
    else if (startsWith(provider, "PostgreSQL"))
        kind = PostgreSql;
    else if (startsWith(provider, "MSOLAP"))
        kind = Xmla;
    else if (startsWith(provider, "ZorvekCube"))
        kind = Cube;
    else
        return false;
    // Kept so compose writes the provider back as it was read while the kind stays the same.
    // m_bOdbcWithoutProvider keeps an ODBC string that had no Provider from gaining one.
    m_strProvider = provider;
    m_providerKind = kind;
    m_bOdbcWithoutProvider = provider.isEmpty();
    SetKind(kind);

    const QStringList known = fieldKeys(kind);
    QStringList other;
    // One pass sorts each item: the password goes to its field, Provider and the kind's own keys
    // are skipped, and the rest is kept raw in Other keys so its quoting survives.
    for (const ConnectionString::Item& item : connection.Items()) {
        // Skips entries that have no key and only blank text.
        if (item.key.isEmpty() && item.raw.trimmed().isEmpty())
            continue;
        const bool password = isPassword(item.key);
        if (password) {
            m_pPassword->setText(item.value);
            continue;
        }
        if (same(item.key, "Provider") || known.contains(item.key, Qt::CaseInsensitive))
            continue;
        other << item.raw.trimmed();
    }
    m_pOther->setText(other.join(u';'));

    // Fields of other kinds are filled as well; they stay hidden, and compose reads only the
    // fields of the current kind.
    m_pDataSource->setText(connection.Value(QStringLiteral("Data Source")));
    m_pCubeDef->setText(connection.Value(QStringLiteral("Cube Definition")));
    m_pPort->setText(connection.Value(QStringLiteral("Port")));
    m_pCatalog->setText(connection.Value(QStringLiteral("Initial Catalog")));
    m_pUser->setText(connection.Value(kind == Odbc ? QStringLiteral("UID") : QStringLiteral("User ID")));
    if (kind == Odbc) {
        // A Driver key selects the driver form, otherwise the DSN form. That choice decides
        // whether compose writes DSN or Driver and Database back.
        const bool driver = connection.Has(QStringLiteral("Driver"));
        (driver ? m_pUseDriver : m_pUseDsn)->setChecked(true);
        m_pDsn->setCurrentText(connection.Value(QStringLiteral("DSN")));
        m_pDriver->setCurrentText(connection.Value(QStringLiteral("Driver")));
        m_pDatabase->setText(connection.Value(QStringLiteral("Database")));
    }
    return true;
}

QString CDlgDS::compose(bool withPassword) const
{
    const Kind kind = CurrentKind();
    QStringList items;
    // Empty values are dropped, so clearing a field removes its key rather than writing Key= with
    // nothing after it.
    auto add = [&items](const char* key, const QString& value) {
        if (!value.isEmpty())
            items << QString::fromLatin1(key) + u'=' + quoted(value);
    };
    // A provider read from the string is written back as read. After a switch to another kind, the
    // default from kKinds is used instead.
    const QString provider =
        kind == m_providerKind && !m_strProvider.isEmpty() ? m_strProvider : QString::fromLatin1(kKinds[kind].provider);
    // Provider is left out only for a string that came in as ODBC without one and is still ODBC.
    if (!(kind == Odbc && m_bOdbcWithoutProvider && m_providerKind == Odbc))
        add("Provider", provider);
    const QString password = m_pPassword->text();
    // Keys go out in a fixed order for each kind. For example, PostgreSql with catalog sales, host
    // db1, port 5432 and no user gives Provider=PostgreSQL;Initial Catalog=sales;Data
    // Source=db1;Port=5432.
    switch (kind) {
    case Sqlite:
        add("Data Source", m_pDataSource->text().trimmed());
        break;
    case Cube:
        add("Data Source", m_pDataSource->text().trimmed());
        add("Cube Definition", m_pCubeDef->text().trimmed());
        break;
    case PostgreSql:
    case Xmla:
        add("Initial Catalog", m_pCatalog->text().trimmed());
        add("Data Source", m_pDataSource->text().trimmed());
        add("User ID", m_pUser->text().trimmed());
        if (withPassword)
            add("Password", password);
        if (kind == PostgreSql)
            add("Port", m_pPort->text().trimmed());
        break;
    case Odbc:
        if (m_pUseDriver->isChecked()) {
            // The driver name is braced rather than quoted, and written only when it is not empty.
            if (const QString driver = m_pDriver->currentText().trimmed(); !driver.isEmpty())
                items << QStringLiteral("Driver=") + braced(driver);
            add("Database", m_pDatabase->text().trimmed());
        } else {
            add("DSN", m_pDsn->currentText().trimmed());
        }
        add("UID", m_pUser->text().trimmed());
        if (withPassword)
            add("PWD", password);
        break;
    }
    // Leading and trailing semicolons are stripped so the join cannot make an empty item, so
    // ;Timeout=5; becomes Timeout=5.
    QString other = m_pOther->text().trimmed();
    while (other.startsWith(u';'))
        other.remove(0, 1);
    while (other.endsWith(u';'))
        other.chop(1);
    if (!other.isEmpty())
        items << other;
    return items.join(u';');
}

bool CDlgDS::TestConnection()
{
    // Returns false without opening anything when AskToEnableData does not agree.
    if (!AskToEnableData(this))
        return false;
    WaitCursorScope wait;
    // The password is included only here; the text returned by Connection leaves it out.
    const QString composed = compose(true);
    try {
        DbConnection connection;
        connection.Open(composed);
        // Both outcomes set the text and its colour, so each test fully replaces the previous
        // result.
        m_pResult->setText(QStringLiteral("Test connection succeeded."));
        m_pResult->setStyleSheet(QStringLiteral("color: #006000"));
        return true;
    } catch (const DbError& error) {
        // The password only where it stands as a value: the driver's words stay whole.
        m_pResult->setText(MaskSecrets(QStringLiteral("Test connection failed: %1: %2")
                                           .arg(error.Source(), error.Description()),
                                       ConnectionString(composed)));
        m_pResult->setStyleSheet(QStringLiteral("color: #b00000"));
        return false;
    }
}

QString DlgDSRun(QWidget* parent, const QString& value)
{
    CDlgDS dialog(parent);
    // A blank value opens the form for a new connection on the first kind, SQLite.
    if (!value.trimmed().isEmpty()) {
        const ConnectionString connection(value);
        // Only strings with an equals sign are checked as key lists; a bare path skips both checks
        // and becomes a SQLite file.
        if (value.contains(u'=') && !connection.IsValid()) {
            Ui().MessageBox(connection.Error(), UiServices::Ok, UiServices::Error);
            return QString();
        }
        // DSN or Driver marks an ODBC string, which may leave Provider out.
        const bool odbc = connection.Has(QStringLiteral("DSN")) || connection.Has(QStringLiteral("Driver"));
        if (value.contains(u'=') && connection.Value(QStringLiteral("Provider")).isEmpty() && !odbc) {
            Ui().MessageBox(QStringLiteral("Not found Provider ???"), UiServices::Ok, UiServices::Error);
            return QString();
        }
        // A provider the data layer does not know gets the form for a new connection.
        dialog.SetConnection(value);
    }
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString composed = dialog.Connection();
    // An unchanged result comes back empty, meaning no change. A string that carried a password
    // comes back without it, so it differs and is returned.
    return composed == value ? QString() : composed;
}
