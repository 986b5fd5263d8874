#pragma once
// The property bar: the properties of the selected object, one row per visible
// property, in one section per property group (in the order each group first occurs).
// Every committed edit turns the row back into the property's text (OnPropetyChanged)
// and then runs the change reactions (OnGridItemChanged, propertyreactions.cpp).
//
// Dialogs and custom rows plug in here:
//  - The "..." button of a kind-13 row calls, in this order: the PropEditorFn held in
//    the property's m_dwData, else the editor registered for the property's key
//    (RegisterEllipsisEditor), else a plain multi-line text editor. The contract is
//    the model's: value text and property in, new text out, "" meaning no change. A
//    new text becomes the row's text and the reactions follow.
//  - A kind-14 row (member list) draws the property's text; opening it calls the
//    opener registered for the kind (RegisterCustomItem) with the value cell's screen
//    rectangle. The opener writes the property's text itself, then calls
//    OnGridItemChanged(nullptr, prop). Nothing registered: the row is read only.
// Registrations are process-wide and may be made before or after a bar exists.

#include <QHash>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>

#include "model/props/binfoprop.h"

class ISheetTabs;
class QTreeWidget;
class QTreeWidgetItem;

class CPropertyBar : public QWidget {
    Q_OBJECT
public:
    using EllipsisEditor =
        std::function<QString(QWidget* parent, const QString& value, CBInfoProp* prop)>;
    using CustomItemOpener =
        std::function<void(CPropertyBar* bar, CBInfoProp* prop, const QRect& valueCell)>;

    // Item data roles of a row (column 1 holds the value).
    enum Role {
        PropRole = Qt::UserRole + 1,  // the CBInfoProp* shown, as quintptr
        DataRole,                     // that property's m_dwData
        ValueRole,                    // the typed value: QColor, QFont, QDateTime, int...
        CharsetRole,                  // a font's character set (kept, Qt has none)
    };

    explicit CPropertyBar(QWidget* parent = nullptr);
    ~CPropertyBar() override;

    // Shows `props` (the options in mode 'P'); `mode` is 'P', 'R', 'S', 'C', 'D', 'T'
    // or 'W'. Called while a change is handled, the rows are rebuilt by a queued call,
    // so the editor that sent the change is not deleted under itself.
    void ShowProps(PropList* props, char mode);
    PropList* ShownProps() const { return m_pProps; }
    char Mode() const { return m_cMode; }
    // The tabs the reactions follow (the window's); none by default.
    void SetSheetTabs(ISheetTabs* tabs) { m_pTabs = tabs; }

    // The change reactions; `item` null means `prop` was already written (a picker).
    // A name that cannot be is refused (namecheck.h): the old one stays.
    void OnGridItemChanged(QTreeWidgetItem* item, CBInfoProp* prop);
    // Says why an edit was refused, once the commit is over.
    void Refuse(const QString& reason);

    // The row of `prop` (the property shown there), null when not shown.
    QTreeWidgetItem* ItemOf(const CBInfoProp* prop) const;
    QTreeWidget* Grid() const { return m_wndGrid; }

    static void RegisterEllipsisEditor(const QString& key, EllipsisEditor editor);
    static void RegisterCustomItem(unsigned int kind, CustomItemOpener opener);
    static CustomItemOpener CustomItem(unsigned int kind);
    // The "..." button of a kind-13 row: the new text, "" for no change.
    QString RunEllipsis(QTreeWidgetItem* item, const QString& value, QWidget* parent);
    // Puts `value` (typed as ValueRole says) into the row and runs the reactions, as an
    // editor does when the user commits.
    void CommitValue(QTreeWidgetItem* item, const QVariant& value);
    // Commits what an open editor holds, as leaving it would; the editor stays.
    void CommitOpenEditor();
    // Puts `value` into the row and its shown text, without reactions.
    static void SetItemValue(QTreeWidgetItem* item, const QVariant& value);
    // The combo values the rows were filled from.
    const ComboList& Combos() const;

    // Fills the rows from `list`; null groups and combos mean the application's.
    void FillGrid(PropList* list, QList<CBInfoPropGrps*>* groups = nullptr,
                  ComboList* combos = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Rebuild();
    void FitLabels();
    void OnItemChanged(QTreeWidgetItem* item, int column);

    QTreeWidget* m_wndGrid = nullptr;
    PropList* m_pProps = nullptr;
    char m_cMode = 'P';
    int m_nChanging = 0;
    bool m_bRebuildQueued = false;
    // The queued rebuild came while a change was still handled: it is queued again.
    bool m_bRebuildAfterChange = false;
    bool m_bFilling = false;
    // The width of the longest label, measured when the list is filled.
    int m_nLabelWidth = 0;
    ComboList* m_pCombos = nullptr;
    ISheetTabs* m_pTabs = nullptr;
};

// Turns the row `item` back into its property's text (and m_nValue, m_dwCombo); null
// combos mean the application's. Null when the row carries no property.
CBInfoProp* OnPropetyChanged(QTreeWidgetItem* item, const ComboList* combos = nullptr);
