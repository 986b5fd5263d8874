/*
 * Runs a modal dialog that shows the current tab's sheet as a grid and edits a selection text.
 * DlgGridRun fills m_strSel and m_pProp, calls OnInitDialog to build the grid before exec, and
 * reads m_strSel back after OK. Mode() picks one cell or a set of columns from the property. While
 * the user clicks, OnGridSelChange keeps the status label current, and in column mode m_strSel
 * too; accept writes the final choice.
 */
#include "designer/dlggrid.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "designer/gridwidget.h"
#include "designer/translate.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/props/binfoprop.h"
#include "output/gridbase.h"

namespace {
enum Control { IDOK = 1, IDC_SELECTION = 1013 };
}

CDlgGrid::CDlgGrid(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Grid Select"));
    resize(790, 400);
    auto* top = new QHBoxLayout;
    auto* ok = new QPushButton(QStringLiteral("Save and Exit"), this);
    ok->setProperty(kControlId, IDOK);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDlgGrid::accept);
    m_pStatus = new QLabel(QStringLiteral("Static"), this);
    m_pStatus->setProperty(kControlId, IDC_SELECTION);
    top->addWidget(ok);
    top->addWidget(m_pStatus, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    TranslateDialog(this, QStringLiteral("DG"));
}

CDlgGrid::~CDlgGrid() = default;

int CDlgGrid::Mode() const
{
    // A null property, or any setting other than SEL_COLUMN, means cell selection.
    return m_pProp && m_pProp->m_dwCombo == CGridBase::SEL_COLUMN ? CGridBase::SEL_COLUMN
                                                                  : CGridBase::SEL_CELL;
}

bool CDlgGrid::OnInitDialog()
{
    // Tab 0 holds the report page, so tab n shows sheet n-1; on the report tab this gives -1 and
    // the dialog gets no grid.
    const int sheet = Ui().CurrentTab() - 1;
    if (sheet < 0 || sheet >= theApp.m_arSheets.size())
        return false;
    m_pGrid = std::make_unique<CGridBase>();
    m_pGrid->m_pSheet = theApp.m_arSheets.at(sheet);
    m_pGrid->m_nSelMode = Mode();
    m_pWidget = new CGridWidget(this);
    m_pWidget->m_notify = [this](int row, int column) { OnGridSelChange(row, column); };
    layout()->addWidget(m_pWidget);
    m_pGrid->LoadData();

    if (Mode() == CGridBase::SEL_CELL) {
        m_pWidget->SetGrid(m_pGrid.get());
        m_pStatus->setText(QStringLiteral("Selected cells: %1").arg(m_strSel));
        // A text without "," gives row and column from its one number.
        const qsizetype comma = m_strSel.indexOf(u',');
        // For "3,5" the row is 3 and the column is 5, read after the comma; for "4" both are 4.
        const int row = CAtoi(m_strSel);
        const int column = CAtoi(comma < 0 ? QStringView(m_strSel) : QStringView(m_strSel).mid(comma + 1));
        m_pWidget->SelectRowAt(row, column);
    } else {
        // Column mode shows no fixed columns, so every column can be picked.
        m_pGrid->SetFixedColumnCount(0);
        m_pWidget->SetGrid(m_pGrid.get());
        // An empty text means all columns: with three columns it becomes "0,1,2".
        if (m_strSel.isEmpty()) {
            QStringList all;
            for (int c = 0; c < m_pGrid->GetColumnCount(); ++c)
                all << QString::number(c);
            m_strSel = all.join(u',');
        }
        QList<int> columns;
        for (const QString& number : m_strSel.split(u',', Qt::SkipEmptyParts))
            columns << CAtoi(number);
        // Every listed column shows selected, so OK without a change returns the list.
        m_pWidget->SelectColumns(columns);
        m_pStatus->setText(QStringLiteral("Selected cols: %1").arg(m_strSel));
    }
    return true;
}

QString CDlgGrid::SelectedColumnsText() const
{
    QStringList numbers;
    for (int column : m_pWidget->SelectedColumns())
        numbers << QString::number(column);
    return numbers.join(u',');
}

void CDlgGrid::OnGridSelChange(int row, int column)
{
    // A release outside any column changes nothing.
    if (column < 0)
        return;
    if (Mode() == CGridBase::SEL_CELL) {
        m_pStatus->setText(QStringLiteral("Selected cells: %1,%2").arg(row).arg(column));
    } else {
        m_strSel = SelectedColumnsText();
        m_pStatus->setText(QStringLiteral("Selected cols: %1").arg(m_strSel));
    }
}

void CDlgGrid::accept()
{
    // The result is set first; the selection text is updated before exec returns to DlgGridRun.
    QDialog::accept();
    if (!m_pWidget)
        return;
    if (Mode() == CGridBase::SEL_CELL) {
        const QPoint cell = m_pWidget->FocusCell();
        // x is the column and y the row, stored as "row,col"; with no focus cell the incoming text
        // is kept.
        if (cell.x() >= 0 && cell.y() >= 0)
            m_strSel = QStringLiteral("%1,%2").arg(cell.y()).arg(cell.x());
    } else {
        m_strSel = SelectedColumnsText();
    }
}

QString DlgGridRun(QWidget* parent, const QString& value, CBInfoProp* prop)
{
    CDlgGrid dialog(parent);
    dialog.m_strSel = value;
    dialog.m_pProp = prop;
    dialog.OnInitDialog();
    // When the tab had no sheet the dialog still opens, but it returns "" even after OK.
    return dialog.exec() == QDialog::Accepted && dialog.GridWidget() ? dialog.m_strSel : QString();
}
