/*
 * Builds the message bar shown while the open document may not read data. The bar is a pale yellow
 * panel holding one row: a warning icon, the fixed text, Details, Enable Data and a close button.
 * Follow works out visibility from DataReadsAllowed and from the DocumentDataDecisions value
 * remembered when the user closed the bar, so a later change in that value brings the bar back.
 * AskToEnableData is the Yes/No question commands use when they need data while it is off.
 */
#include "designer/databar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include "model/app/doctrust.h"
#include "model/app/zorvekapp.h"
#include "model/db/connectionstring.h"
#include "model/document/docdata.h"
#include "model/objects/binfods.h"

namespace {
const QString kCaption = QStringLiteral("Zorvek18");
}

CDataBar::CDataBar(QWidget* parent) : QFrame(parent)
{
    // Object and accessible names let the bar and its buttons be found by name.
    setObjectName(QStringLiteral("DataBar"));
    setAccessibleName(QStringLiteral("Message Bar"));
    setAccessibleDescription(QString::fromLatin1(kDataTurnedOff));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    // Fixed colours, so the bar reads the same under any style or dark palette.
    QPalette shade = palette();
    shade.setColor(QPalette::Window, QColor(255, 244, 206));
    shade.setColor(QPalette::WindowText, Qt::black);
    setPalette(shade);

    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(16, 16));
    m_text = new QLabel(QString::fromLatin1(kDataTurnedOff), this);
    m_text->setAccessibleName(QString::fromLatin1(kDataTurnedOff));
    m_details = new QPushButton(QStringLiteral("Details..."), this);
    m_details->setAccessibleName(QStringLiteral("Details"));
    m_enable = new QPushButton(QStringLiteral("Enable Data"), this);
    m_enable->setAccessibleName(QStringLiteral("Enable Data"));
    m_close = new QToolButton(this);
    m_close->setAutoRaise(true);
    m_close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    m_close->setAccessibleName(QStringLiteral("Close Message Bar"));
    m_close->setToolTip(QStringLiteral("Close the bar; data stays turned off"));

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 3, 4, 3);
    row->addWidget(icon);
    row->addWidget(m_text, 1);
    row->addWidget(m_details);
    row->addWidget(m_enable);
    row->addWidget(m_close);

    // After enabling, Follow hides the bar once reads are allowed.
    connect(m_enable, &QPushButton::clicked, this, [this] {
        EnableDocumentData();
        Follow();
    });
    connect(m_details, &QPushButton::clicked, this, &CDataBar::showDetails);
    // Closing the bar leaves the document inert: the commands that read still ask.
    connect(m_close, &QToolButton::clicked, this, [this] {
        // Remembering the current DocumentDataDecisions value keeps the bar hidden until that
        // value changes; data stays off.
        m_closedFor = DocumentDataDecisions();
        Follow();
    });
    // Starts hidden; only Follow shows it.
    hide();
}

void CDataBar::Follow()
{
    // Reads off with m_closedFor equal to the current DocumentDataDecisions value: hidden. Once
    // that value changes, shown again. Reads allowed: always hidden.
    const bool shown = !DataReadsAllowed() && m_closedFor != DocumentDataDecisions();
    // setVisible is called only on a real change.
    if (shown != isVisible())
        setVisible(shown);
}

QString CDataBar::Places()
{
    QStringList lines;
    // One line per data source, in theApp.m_arDSs order. The connection text passes through
    // MaskPassword, and each non-empty file property adds an indented line.
    for (const CBInfoDS* ds : std::as_const(theApp.m_arDSs)) {
        QString line = ds->m_propName.m_strValue + QStringLiteral(": ");
        line += ds->m_propConn.m_strValue.isEmpty() ? QStringLiteral("(no connection)")
                                                    : MaskPassword(ds->m_propConn.m_strValue);
        for (const CBInfoProp* prop : ds->m_arProps)
            if (prop->m_nKind == KIND_FILE && !prop->m_strValue.isEmpty())
                line += QStringLiteral("\n    file: ") + prop->m_strValue;
        lines << line;
    }
    // An empty string when there are no data sources; showDetails turns that into "(no data
    // sources)".
    return lines.join(u'\n');
}

void CDataBar::showDetails()
{
    const QString places = Places();
    QMessageBox box(QMessageBox::Information, kCaption,
                    QString::fromLatin1(kDataTurnedOff) + QStringLiteral(".\n\nIts data sources would connect to:"),
                    QMessageBox::Close, window());
    box.setInformativeText(places.isEmpty() ? QStringLiteral("(no data sources)") : places);
    // Selectable, so the user can copy the listed places.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    box.exec();
}

bool AskToEnableData(QWidget* parent)
{
    // No question when data reads are already allowed.
    if (DataReadsAllowed())
        return true;
    // No is the default button; anything but Yes, closing the box included, leaves data off.
    if (QMessageBox::question(parent, kCaption,
                              QString::fromLatin1(kDataTurnedOff) +
                                  QStringLiteral(".\n\nEnable data for this document and read it?"),
                              QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
        return false;
    EnableDocumentData();
    // Returns what DataReadsAllowed says after enabling rather than a plain true, so an enable
    // that did not take still reports false.
    return DataReadsAllowed();
}
