/*
 * Builds the about box: the program icon, a version line, a build mark made from the compile date,
 * a list of loaded plug-ins and a notice whose link opens outside the program. The constructor
 * creates the controls, lays them out and tags them with ids. It then runs TranslateDialog, writes
 * the values that must not be translated and fills the list. FillPlugIns reads theApp's plug-in
 * array, adds one row per plug-in and sizes the columns to their text.
 */
#include "designer/dialogs/aboutdlg.h"

#include <QApplication>
#include <QDebug>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "designer/drawnicons.h"
#include "designer/translate.h"
#include "model/app/zorvekapp.h"
#include "model/app/repplugin.h"
#include "shell/version.h"

namespace {
// Ids stored on the controls under kControlId, set before TranslateDialog runs.
enum Control { IDOK = 1, IDC_NOTICE = 1015, IDC_VERSION = 1018, IDC_BUILD = 1021, IDC_PLUGINS = 1048 };

const char kNotice[] =
    "Zorvek18 report designer and batch report runner. Documentation and updates: "
    "<a href=\"https://zorvek18.example.org/\">zorvek18.example.org</a>";
}

QString BuildMark(const char* date)
{
    // Each month takes three letters, so a name's index divided by 3 is its zero-based month: Oct
    // sits at 27, giving 9, plus 1 is 10. The day is the two characters after the month, trimmed
    // because __DATE__ pads days below 10 with a space. So Oct 27 2026 gives b-1027 and Oct  7
    // 2026 gives b-1007.
    static const char months[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
    const QByteArray text(date);
    const int month = int(QByteArray(months).indexOf(text.left(3))) / 3 + 1;
    const int day = text.mid(4, 2).trimmed().toInt();
    return QString::asprintf("b-%02d%02d", month, day);
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("About Zorvek"));
    resize(520, 320);
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("ProgramIcon"));
    icon->setPixmap(ProgramIcon().pixmap(32, 32));
    m_pVersion = new QLabel(QStringLiteral("Zorvek18 Version "), this);
    m_pVersion->setProperty(kControlId, IDC_VERSION);
    m_pBuild = new QLabel(this);
    m_pBuild->setProperty(kControlId, IDC_BUILD);
    m_pNotice = new QLabel(QString::fromLatin1(kNotice), this);
    m_pNotice->setProperty(kControlId, IDC_NOTICE);
    m_pNotice->setWordWrap(true);
    m_pNotice->setTextFormat(Qt::RichText);
    m_pNotice->setOpenExternalLinks(true);
    m_pNotice->setContentsMargins(5, 5, 5, 5);
    // Hovered links are only logged to the debug output; opening them is left to
    // setOpenExternalLinks.
    connect(m_pNotice, &QLabel::linkHovered, this, [](const QString& link) {
        if (!link.isEmpty())
            qDebug().noquote() << "over anchor" << link;
    });
    m_pList = new QTreeWidget(this);
    m_pList->setProperty(kControlId, IDC_PLUGINS);
    m_pList->setRootIsDecorated(false);
    // Multiple selection lets FillPlugIns keep several rows selected at once.
    m_pList->setSelectionMode(QAbstractItemView::MultiSelection);
    m_pList->setHeaderLabels({QStringLiteral("PlugIn Name"), QStringLiteral("FileName"),
                              QStringLiteral("Ver."), QStringLiteral("Note")});
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setProperty(kControlId, IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* texts = new QVBoxLayout;
    texts->addWidget(m_pVersion);
    texts->addWidget(m_pBuild);
    auto* top = new QHBoxLayout;
    top->addWidget(icon, 0, Qt::AlignTop);
    top->addLayout(texts, 1);
    top->addWidget(ok, 0, Qt::AlignTop);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pList, 1);
    layout->addWidget(m_pNotice);

    // Runs after the ids are set and before the version is appended, so the number is added to
    // whatever label text the translation left.
    TranslateDialog(this, QStringLiteral("A"));
    m_pVersion->setText(m_pVersion->text() + ProgramVersion());
    // __DATE__ is the date this file was compiled.
    m_pBuild->setText(BuildMark(__DATE__));
    FillPlugIns();
}

void CAboutDlg::FillPlugIns()
{
    // All four columns start at 100 pixels; the loop below refits the first three, which leaves
    // Note at 100.
    const int columns = 4;
    for (int c = 0; c < columns; ++c)
        m_pList->header()->resizeSection(c, 100);
    // Rows follow the order of theApp.m_arPlugIns, and the Note column is left empty.
    for (int i = 0; i < theApp.m_arPlugIns.size(); ++i) {
        const IRepPlugIn* plugIn = theApp.m_arPlugIns.at(i);
        auto* row = new QTreeWidgetItem(m_pList, {plugIn->m_strName, plugIn->m_strFile, plugIn->m_strVer, QString()});
        // Every other row selected, so the list reads striped.
        row->setSelected(i % 2 == 0);
    }
    const QFontMetrics metrics(m_pList->font());
    // Each of the first three columns gets its widest text plus 10 pixels, but never less than its
    // minimum here: a widest name of 150 gives 160, a widest version of 12 gives 30.
    const int least[] = {120, 120, 30};
    for (int c = 0; c < 3; ++c) {
        int widest = 0;
        for (int i = 0; i < m_pList->topLevelItemCount(); ++i)
            widest = qMax(widest, metrics.horizontalAdvance(m_pList->topLevelItem(i)->text(c)));
        m_pList->header()->resizeSection(c, qMax(widest + 10, least[c]));
    }
}
