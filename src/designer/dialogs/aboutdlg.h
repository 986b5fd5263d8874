#pragma once
// The about box: the program's version, the build mark and the loaded plug-ins.

#include <QDialog>

class QLabel;
class QTreeWidget;

class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* VersionLabel() const { return m_pVersion; }
    QLabel* BuildLabel() const { return m_pBuild; }
    QLabel* NoticeLabel() const { return m_pNotice; }
    QTreeWidget* PlugInList() const { return m_pList; }

private:
    void FillPlugIns();

    QLabel* m_pVersion = nullptr;
    QLabel* m_pBuild = nullptr;
    QLabel* m_pNotice = nullptr;
    QTreeWidget* m_pList = nullptr;
};

// "b-MMDD" of a date written as the compiler's __DATE__ ("Oct 27 2026").
QString BuildMark(const char* date);
