/*
 * Declares the delegate that builds each value-column editor according to the row's kind, and
 * hands every committed value to the bar's CommitValue rather than writing it into the model.
 */
#pragma once
// The in-place editors of the property bar's value column, one per kind of row.

#include <QStyledItemDelegate>

class CPropertyBar;

class PropertyDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit PropertyDelegate(CPropertyBar* bar);

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;

private:
    // Also the delegate's QObject parent, and the parent of every dialog that a "..." button
    // opens, so a dialog outlives an editor deleted while it runs.
    CPropertyBar* m_pBar;
};
