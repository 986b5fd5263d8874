/*
 * Fills a two-column tree grid with properties grouped under bold section rows, with the label on
 * the left and the value on the right, and turns edits made there back into property text. Each
 * value row keeps the property pointer (PropRole), its m_dwData (DataRole) and its typed value
 * (ValueRole) in column 1. Check boxes arrive through OnItemChanged, and other edits arrive
 * through CommitValue. Both go to OnGridItemChanged, which converts the value with
 * OnPropetyChanged, applies the name and parameter-type refusals, and then runs
 * ReactToPropertyChange. A rebuild asked for while that reaction runs is postponed through
 * m_nChanging. Registered ellipsis editors and custom-item openers live in static tables shared by
 * every bar.
 */
#include "designer/propertybar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "designer/namecheck.h"
#include "designer/propertydelegate.h"
#include "designer/propertyreactions.h"
#include "designer/propertyvalues.h"
#include "model/app/uiservices.h"
#include "model/app/zorvekapp.h"
#include "model/expr/atoi.h"
#include "model/objects/binfoprm.h"
#include "model/props/mdxdimitem.h"

namespace {
// Keyed by property name and shared by every bar; RunEllipsis looks here only when the property
// carries no editor function of its own in m_dwData.
QHash<QString, CPropertyBar::EllipsisEditor>& ellipsisEditors()
{
    static QHash<QString, CPropertyBar::EllipsisEditor> editors;
    return editors;
}

// Keyed by property kind; FillGrid makes a member-list row editable only when an opener for
// KIND_MEMBERS is registered here.
QHash<unsigned int, CPropertyBar::CustomItemOpener>& customItems()
{
    static QHash<unsigned int, CPropertyBar::CustomItemOpener> openers;
    return openers;
}

CBInfoProp* propOf(const QTreeWidgetItem* item)
{
    // A section row sets no PropRole, so it gives null just as a null item does.
    return item ? reinterpret_cast<CBInfoProp*>(
                      item->data(1, CPropertyBar::PropRole).value<quintptr>())
                : nullptr;
}

// The parameter that owns `prop`, or null.
CBInfoPrm* owningParam(const CBInfoProp* prop)
{
    // Linear search comparing pointers with prop->m_pOwner; `prop` must not be null.
    for (CBInfoPrm* prm : std::as_const(theApp.m_arPrms))
        if (prm == prop->m_pOwner)
            return prm;
    return nullptr;
}

// The colour of a row as a square with an outline, so that white shows on white rows.
QIcon swatch(const QColor& color)
{
    QPixmap square(14, 14);
    square.fill(color);
    QPainter painter(&square);
    painter.setPen(QColor(96, 96, 96));
    // Adjusted by -1 so that the right and bottom edges of the outline fall inside the 14-pixel
    // square.
    painter.drawRect(square.rect().adjusted(0, 0, -1, -1));
    return QIcon(square);
}

// What the "..." button does when nothing else is hooked: the text in a plain editor.
QString editPlainText(QWidget* parent, const QString& value, CBInfoProp* prop)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(prop->m_strTitle);
    // Queries keep their CR LF line ends; the editor shows plain line breaks.
    const bool crlf = value.contains(QLatin1String("\r\n"));
    // Example: "a\r\nb" is edited as "a\nb", and an accepted "a\nc" comes back as "a\r\nc"; every
    // line break is written as CR LF when the original had any.
    auto* edit = new QPlainTextEdit(QString(value).replace(QLatin1String("\r\n"), QLatin1String("\n")), &dialog);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(edit);
    layout->addWidget(buttons);
    dialog.resize(560, 360);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QString text = edit->toPlainText();
    if (crlf)
        text.replace(u'\n', QLatin1String("\r\n"));
    // Cancel and an unchanged text both give an empty string.
    return text == value ? QString() : text;
}
}

CPropertyBar::CPropertyBar(QWidget* parent) : QWidget(parent)
{
    m_wndGrid = new QTreeWidget(this);
    m_wndGrid->setObjectName(QStringLiteral("PropGrid"));
    m_wndGrid->setColumnCount(2);
    m_wndGrid->setHeaderHidden(true);
    m_wndGrid->setRootIsDecorated(true);
    m_wndGrid->setAlternatingRowColors(true);
    // Any trigger opens the value editor, including moving the current row.
    m_wndGrid->setEditTriggers(QAbstractItemView::AllEditTriggers);
    m_wndGrid->header()->setSectionResizeMode(0, QHeaderView::Interactive);
    m_wndGrid->header()->setStretchLastSection(true);
    m_wndGrid->setItemDelegate(new PropertyDelegate(this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_wndGrid);
    // Only check-box rows act on this signal; OnItemChanged filters out the rest.
    connect(m_wndGrid, &QTreeWidget::itemChanged, this, &CPropertyBar::OnItemChanged);
}

CPropertyBar::~CPropertyBar() = default;

void CPropertyBar::RegisterEllipsisEditor(const QString& key, EllipsisEditor editor)
{
    ellipsisEditors().insert(key, std::move(editor));
}

void CPropertyBar::RegisterCustomItem(unsigned int kind, CustomItemOpener opener)
{
    customItems().insert(kind, std::move(opener));
}

CPropertyBar::CustomItemOpener CPropertyBar::CustomItem(unsigned int kind)
{
    return customItems().value(kind);
}

const ComboList& CPropertyBar::Combos() const
{
    // The list given to FillGrid if there was one, otherwise the application's.
    return m_pCombos ? *m_pCombos : theApp.m_arCombos;
}

void CPropertyBar::ShowProps(PropList* props, char mode)
{
    m_cMode = mode;
    // Mode 'P' ignores `props` and shows the application options.
    m_pProps = mode == 'P' ? &theApp.m_arOptions : props;
    if (m_nChanging > 0) {
        // While a change is running, the rebuild is queued only once, however often ShowProps is
        // called.
        if (!m_bRebuildQueued) {
            m_bRebuildQueued = true;
            QMetaObject::invokeMethod(this, &CPropertyBar::Rebuild, Qt::QueuedConnection);
        }
    } else {
        Rebuild();
    }
}

void CPropertyBar::Rebuild()
{
    // A plug-in drawing inside the change may deliver the queued call early; the rows
    // and the editor sending the change must outlive it.
    if (m_nChanging > 0) {
        // Rebuilds once the outermost OnGridItemChanged has finished its reaction.
        m_bRebuildAfterChange = true;
        return;
    }
    // Cleared first so that a later ShowProps can queue again.
    m_bRebuildQueued = false;
    FillGrid(m_pProps);
}

void CPropertyBar::FillGrid(PropList* list, QList<CBInfoPropGrps*>* groups, ComboList* combos)
{
    QList<CBInfoPropGrps*>& sections = groups ? *groups : theApp.m_arPropGrps;
    m_pCombos = combos;
    m_bFilling = true;
    // No itemChanged is emitted while rows are built; m_bFilling also guards OnItemChanged.
    const QSignalBlocker blocker(m_wndGrid);
    m_wndGrid->clear();
    // Resets the group indexes so that each group gets one section row in this fill.
    for (CBInfoPropGrps* group : sections)
        group->m_nSection = -1;
    QList<QTreeWidgetItem*> sectionItems;
    // A null list gives an empty grid.
    for (CBInfoProp* prop : list ? *list : PropList()) {
        if (!prop->IsVisible())
            continue;
        // A property whose group index is out of range gets a new untitled section row of its own,
        // since such a section is never recorded for reuse.
        CBInfoPropGrps* group = sections.value(prop->m_nGroup);
        QTreeWidgetItem* section = nullptr;
        if (group && group->m_nSection >= 0) {
            section = sectionItems.at(group->m_nSection);
        } else {
            section = new QTreeWidgetItem(m_wndGrid, {group ? group->m_strTitle : QString()});
            section->setFirstColumnSpanned(true);
            section->setFlags(Qt::ItemIsEnabled);
            QFont bold = section->font(0);
            bold.setBold(true);
            section->setFont(0, bold);
            if (group)
                group->m_nSection = int(sectionItems.size());
            sectionItems << section;
        }

        QString label = prop->m_strTitle;
        if (m_cMode == 'R')
            if (const CBInfoPrm* prm = owningParam(prop); prm && !prm->m_propTitle.m_strValue.isEmpty())
                label = prm->m_propTitle.m_strValue;
        prop->m_pLink = nullptr;
        CBInfoProp* shown = prop;
        // A reference with a target shows and edits the target property, which links back through
        // m_pLink; m_pLink is reset for every listed property on each fill.
        if (prop->m_nKind == KIND_REFERENCE && prop->m_dwCombo) {
            shown = reinterpret_cast<CBInfoProp*>(prop->m_dwCombo);
            shown->m_pLink = prop;
        }

        auto* item = new QTreeWidgetItem(section, {label});
        item->setToolTip(0, label);
        item->setData(1, PropRole, QVariant::fromValue(reinterpret_cast<quintptr>(shown)));
        // Holds the combo list id, the time-only flag of a date, the picker of a member list, or
        // an editor function for the ellipsis.
        item->setData(1, DataRole, QVariant::fromValue(shown->m_dwData));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        const bool editable = !shown->IsReadOnly();
        QVariant value;
        switch (shown->m_nKind) {
        case KIND_BOOL:
            // A boolean is edited only through its check box and never gets ItemIsEditable.
            if (editable)
                flags |= Qt::ItemIsUserCheckable;
            // Without PROP_INT the number is not kept up to date; the text is.
            value = (shown->m_nFlags & PROP_INT ? shown->m_nValue : CAtoi(shown->m_strValue)) != 0;
            break;
        case KIND_COLOR: value = ColorOfText(shown->m_strValue); break;
        case KIND_FONT: {
            int charset = 1;
            value = FontOfText(shown->m_strValue, &charset);
            // Kept so that OnPropetyChanged can write the font back with the same charset.
            item->setData(1, CharsetRole, charset);
            break;
        }
        case KIND_FILE:
        case KIND_FOLDER: value = ShownPath(shown->m_strValue); break;
        case KIND_COMBO: {
            value = shown->m_strValue;
            // Shows the title of the entry with the same list id and key; with no match the stored
            // key itself is shown.
            for (const CBICombos* entry : Combos())
                if (quintptr(entry->m_nList) == shown->m_dwData && entry->m_strKey == shown->m_strValue) {
                    value = entry->m_strTitle;
                    break;
                }
            break;
        }
        case KIND_DATE: {
            // The row shows what substitution gives: a text that is no date (a
            // document's, or one of an earlier type) shows as it is, not as nothing.
            const QDateTime date = DateOfText(shown->m_strValue, IsTimeOnly(shown->m_dwData));
            value = date.isValid() || shown->m_strValue.isEmpty() ? QVariant(date) : QVariant(shown->m_strValue);
            break;
        }
        case KIND_MEMBERS:
            // Lets the picker report this property after it writes the choice.
            if (auto* picker = reinterpret_cast<CMDXDimItem*>(shown->m_dwData))
                picker->m_pProp = shown;
            value = shown->m_strValue;
            break;
        default: value = shown->m_strValue; break;
        }
        if (editable && shown->m_nKind != KIND_BOOL &&
            (shown->m_nKind != KIND_MEMBERS || customItems().contains(KIND_MEMBERS)))
            flags |= Qt::ItemIsEditable;
        item->setFlags(flags);
        SetItemValue(item, value);
    }
    m_wndGrid->expandAll();
    m_wndGrid->resizeColumnToContents(0);
    // The labels' natural width plus 8 pixels, which FitLabels then clamps.
    m_nLabelWidth = m_wndGrid->columnWidth(0) + 8;
    FitLabels();
    m_bFilling = false;
}

void CPropertyBar::FitLabels()
{
    // Labels in full while the values keep room of their own.
    constexpr int kLeast = 120;
    constexpr int kValueRoom = 110;
    const int room = m_wndGrid->viewport()->width() - kValueRoom;
    // Example: viewport 400 and natural width 300 give room 290, so the width is 290; viewport 200
    // gives room 90, and the least width of 120 wins.
    m_wndGrid->setColumnWidth(0, qMax(kLeast, qMin(m_nLabelWidth, room)));
}

void CPropertyBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FitLabels();
}

void CPropertyBar::SetItemValue(QTreeWidgetItem* item, const QVariant& value)
{
    const CBInfoProp* prop = propOf(item);
    if (!prop)
        return;
    QTreeWidget* grid = item->treeWidget();
    // Writing data here must not come back through OnItemChanged.
    const QSignalBlocker blocker(grid);
    item->setData(1, ValueRole, value);
    QString shown;
    switch (prop->m_nKind) {
    // A boolean shows only its check box; no text is set.
    case KIND_BOOL: item->setCheckState(1, value.toBool() ? Qt::Checked : Qt::Unchecked); return;
    case KIND_COLOR:
        shown = TextOfColor(value.value<QColor>());
        item->setData(1, Qt::DecorationRole, swatch(value.value<QColor>()));
        break;
    case KIND_FONT: shown = ShownFont(value.value<QFont>()); break;
    case KIND_DATE:
        // A date that arrived as text (not a date) is shown as it stands.
        shown = value.typeId() == QMetaType::QString
                    ? value.toString()
                    : TextOfDate(value.toDateTime(), IsTimeOnly(item->data(1, DataRole).value<quintptr>()));
        break;
    default: shown = value.toString(); break;
    }
    // A long text shows its first line in the row.
    shown.remove(u'\r');
    shown.replace(u'\n', u' ');
    item->setText(1, shown);
    // The tooltip holds the full value, line breaks included; the row text is used when the value
    // has no text form.
    item->setToolTip(1, value.toString().isEmpty() ? shown : value.toString());
}

void CPropertyBar::CommitValue(QTreeWidgetItem* item, const QVariant& value)
{
    SetItemValue(item, value);
    OnGridItemChanged(item, nullptr);
}

void CPropertyBar::CommitOpenEditor()
{
    // Pushes an editor that is still open on the current row's value column through the delegate
    // before anything else reads the row.
    if (QWidget* editor = m_wndGrid->indexWidget(m_wndGrid->currentIndex().siblingAtColumn(1)))
        emit m_wndGrid->itemDelegate()->commitData(editor);
}

void CPropertyBar::OnItemChanged(QTreeWidgetItem* item, int column)
{
    // Only check boxes change without an editor.
    const CBInfoProp* prop = propOf(item);
    // Rows are filled with signals blocked, but m_bFilling also covers any change made during a
    // fill.
    if (m_bFilling || column != 1 || !prop || prop->m_nKind != KIND_BOOL)
        return;
    CommitValue(item, item->checkState(1) == Qt::Checked);
}

QString CPropertyBar::RunEllipsis(QTreeWidgetItem* item, const QString& value, QWidget* parent)
{
    CBInfoProp* prop = propOf(item);
    if (!prop)
        return {};
    // The order of precedence is the property's own function, then an editor registered by name,
    // then the plain-text dialog.
    if (prop->m_dwData)
        return reinterpret_cast<PropEditorFn>(prop->m_dwData)(value, prop);
    if (const EllipsisEditor editor = ellipsisEditors().value(prop->m_strName))
        return editor(parent, value, prop);
    return editPlainText(parent, value, prop);
}

void CPropertyBar::OnGridItemChanged(QTreeWidgetItem* item, CBInfoProp* prop)
{
    // With a row, the property comes from the row; without one (a picker's choice), it comes from
    // `prop`.
    if (item)
        prop = propOf(item);
    if (!prop)
        return;
    // A picker has already written the text: old and new are the same.
    const QString oldText = prop->m_strValue;
    // Saved so that a parameter-type refusal can restore the chosen combo entry as well.
    const quintptr oldCombo = prop->m_dwCombo;
    if (item)
        OnPropetyChanged(item, m_pCombos);
    else if (QTreeWidgetItem* row = ItemOf(prop))
        SetItemValue(row, prop->m_strValue);
    if (item && prop->m_strName == QLatin1String("Name")) {
        const QString refusal = NameRefusal(m_cMode, prop, prop->m_strValue);
        // Stored as it will read back.
        prop->m_strValue = refusal.isEmpty() ? prop->m_strValue.trimmed() : oldText;
        SetItemValue(item, prop->m_strValue);
        if (!refusal.isEmpty()) {
            Refuse(refusal);
            return;
        }
    }
    // Checked only for edits made in a row; the row then shows the old entry's title, or the old
    // text when there was no entry.
    if (const QString refusal = item ? ParamTypeRefusal(m_cMode, prop) : QString(); !refusal.isEmpty()) {
        prop->m_strValue = oldText;
        prop->m_dwCombo = oldCombo;
        const auto* entry = reinterpret_cast<const CBICombos*>(oldCombo);
        SetItemValue(item, entry ? entry->m_strTitle : oldText);
        Refuse(refusal);
        return;
    }
    // While the counter is above zero, ShowProps and Rebuild only postpone the rebuild.
    ++m_nChanging;
    ReactToPropertyChange(m_pTabs, m_cMode, prop, oldText);
    --m_nChanging;
    // Only the outermost change queues the postponed rebuild.
    if (m_nChanging == 0 && m_bRebuildAfterChange) {
        m_bRebuildAfterChange = false;
        QMetaObject::invokeMethod(this, &CPropertyBar::Rebuild, Qt::QueuedConnection);
    }
    // A picker's choice runs the query again, whose new text the list shows as well.
    if (!item)
        ShowProps(m_pProps, m_cMode);
}

void CPropertyBar::Refuse(const QString& reason)
{
    // Not inside the commit that the editor is delivering.
    QTimer::singleShot(0, this, [reason] { Ui().MessageBox(reason, UiServices::Ok, UiServices::Error); });
}

QTreeWidgetItem* CPropertyBar::ItemOf(const CBInfoProp* prop) const
{
    // Searches only section rows and their direct children, which is all that FillGrid builds.
    for (int s = 0; s < m_wndGrid->topLevelItemCount(); ++s) {
        QTreeWidgetItem* section = m_wndGrid->topLevelItem(s);
        for (int i = 0; i < section->childCount(); ++i)
            if (propOf(section->child(i)) == prop)
                return section->child(i);
    }
    return nullptr;
}

CBInfoProp* OnPropetyChanged(QTreeWidgetItem* item, const ComboList* combos)
{
    // Turns the row's value into the property's stored text and returns the property, or null for
    // a row without one.
    CBInfoProp* prop = propOf(item);
    if (!prop)
        return nullptr;
    const quintptr data = item->data(1, CPropertyBar::DataRole).value<quintptr>();
    const QVariant value = item->data(1, CPropertyBar::ValueRole);
    QString text;
    switch (prop->m_nKind) {
    case KIND_COLOR: text = TextOfColor(value.value<QColor>()); break;
    case KIND_FONT:
        text = TextOfFont(value.value<QFont>(), item->data(1, CPropertyBar::CharsetRole).toInt());
        break;
    // A boolean is stored as "1" or "0" from the check state, not from ValueRole.
    case KIND_BOOL: text = item->checkState(1) == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0"); break;
    case KIND_DATE:
        text = value.typeId() == QMetaType::QString ? value.toString() : TextOfDate(value.toDateTime(), IsTimeOnly(data));
        break;
    case KIND_FILE:
    // StoredPath gets the folder flag so that files and folders are stored differently.
    case KIND_FOLDER: text = StoredPath(value.toString(), prop->m_nKind == KIND_FOLDER); break;
    default: text = value.toString(); break;
    }
    if (prop->m_nFlags & PROP_INT) {
        prop->m_nValue = CAtoi(text);
        // The stored text becomes the decimal form of the number CAtoi reads, which is also kept
        // in m_nValue.
        text = QString::number(prop->m_nValue);
    }
    if (prop->m_nKind == KIND_COMBO) {
        // Maps the shown title back to its key within the row's list and remembers the entry in
        // m_dwCombo; with no matching title the text is kept as typed.
        for (CBICombos* entry : combos ? *combos : theApp.m_arCombos)
            if (quintptr(entry->m_nList) == data && entry->m_strTitle == text) {
                text = entry->m_strKey;
                prop->m_dwCombo = reinterpret_cast<quintptr>(entry);
                break;
            }
    }
    prop->m_strValue = text;
    return prop;
}
