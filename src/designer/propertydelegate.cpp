#include "designer/propertydelegate.h"

#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include "designer/dialogs/contentsize.h"
#include "designer/propertybar.h"
#include "designer/propertyvalues.h"
#include "model/props/mdxdimitem.h"

namespace {
// A text with a "..." button beside it.
class ButtonEdit : public QWidget {
public:
    explicit ButtonEdit(QWidget* parent) : QWidget(parent)
    {
        edit = new QLineEdit(this);
        button = new QToolButton(this);
        button->setText(QStringLiteral("..."));
        button->setObjectName(QStringLiteral("Ellipsis"));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        layout->addWidget(edit);
        layout->addWidget(button);
        setFocusProxy(edit);
        setAutoFillBackground(true);
    }
    QLineEdit* edit;
    QToolButton* button;
};

// Set on a combo once the user chose an entry: leaving it unchosen changes nothing.
constexpr char kChosen[] = "chosen";
// The text a "..." editor started with.
constexpr char kInitial[] = "initial";

CBInfoProp* propAt(const QModelIndex& index)
{
    return reinterpret_cast<CBInfoProp*>(index.data(CPropertyBar::PropRole).value<quintptr>());
}

bool hasButton(const CBInfoProp* prop);

// The kinds without an editor of their own take a multi-line text when marked long.
bool isLongText(const CBInfoProp* prop)
{
    switch (prop->m_nKind) {
    case KIND_BOOL:
    case KIND_COMBO:
    case KIND_DATE:
    case KIND_MEMBERS: return false;
    default: return !hasButton(prop) && prop->m_dwData == PROP_LONG_TEXT;
    }
}

// The dialog lists installed faces only, so it opens on the face fontconfig gives for
// the stored one. What the user leaves as it was (face, size) stays as stored: a document
// naming "Arial" keeps naming it on a machine that shows it in another face.
QString chooseFont(QWidget* parent, const QString& text)
{
    int charset = 1;
    const QFont given = FontOfText(text, &charset);
    QFont shown = given;
    shown.setFamily(InstalledFace(given.family()));
    QFontDialog dialog(shown, parent);
    if (ExecAtContentSize(&dialog) != QDialog::Accepted)
        return {};
    QFont chosen = dialog.selectedFont();
    if (chosen.family() == shown.family())
        chosen.setFamily(given.family());
    // The dialog offers whole points.
    if (chosen.pointSize() == shown.pointSize())
        chosen.setPointSizeF(given.pointSizeF());
    return TextOfFont(chosen, charset);
}

QString choosePath(QWidget* parent, const QString& path, bool folder)
{
    QFileDialog dialog(parent, QString(), path);
    dialog.setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    if (folder)
        dialog.setOption(QFileDialog::ShowDirsOnly);
    if (ExecAtContentSize(&dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles().value(0);
}

bool hasButton(const CBInfoProp* prop)
{
    switch (prop->m_nKind) {
    case KIND_COLOR:
    case KIND_FONT:
    case KIND_FILE:
    case KIND_FOLDER:
    case KIND_EDITOR: return true;
    default: return false;
    }
}
}

PropertyDelegate::PropertyDelegate(CPropertyBar* bar) : QStyledItemDelegate(bar), m_pBar(bar) {}

QWidget* PropertyDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const
{
    CBInfoProp* prop = propAt(index);
    if (index.column() != 1 || !prop)
        return nullptr;
    QTreeWidgetItem* item = m_pBar->Grid()->itemFromIndex(index);
    switch (prop->m_nKind) {
    case KIND_BOOL: return nullptr;
    case KIND_MEMBERS: {
        const CPropertyBar::CustomItemOpener opener = CPropertyBar::CustomItem(KIND_MEMBERS);
        if (!opener)
            return nullptr;
        const QRect cell(parent->mapToGlobal(option.rect.topLeft()), option.rect.size());
        // Opened after the view has finished starting the edit.
        QTimer::singleShot(0, m_pBar, [bar = m_pBar, opener, prop, cell] { opener(bar, prop, cell); });
        return nullptr;
    }
    case KIND_COMBO: {
        auto* combo = new QComboBox(parent);
        for (const CBICombos* entry : m_pBar->Combos())
            if (quintptr(entry->m_nList) == prop->m_dwData)
                combo->addItem(entry->m_strTitle);
        // A choice commits at once, as a drop-down list does.
        connect(combo, &QComboBox::activated, this, [this, combo] {
            combo->setProperty(kChosen, true);
            emit const_cast<PropertyDelegate*>(this)->commitData(combo);
            emit const_cast<PropertyDelegate*>(this)->closeEditor(combo);
        });
        return combo;
    }
    default: break;
    }
    if (isLongText(prop))
        return new QPlainTextEdit(parent);
    if (!hasButton(prop))
        return new QLineEdit(parent);

    auto* editor = new ButtonEdit(parent);
    connect(editor->button, &QToolButton::clicked, this, [this, editor, prop, item] {
        const QPointer<ButtonEdit> alive(editor);
        const QString text = editor->edit->text();
        QString chosen;
        // Owned by the bar: the editor may go while the dialog runs, and a dialog
        // deleted under its own event loop takes the program with it.
        QWidget* owner = m_pBar;
        switch (prop->m_nKind) {
        case KIND_COLOR: {
            QColorDialog dialog(ColorOfText(text), owner);
            if (ExecAtContentSize(&dialog) == QDialog::Accepted)
                chosen = TextOfColor(dialog.selectedColor());
            break;
        }
        case KIND_FONT: chosen = chooseFont(owner, text); break;
        case KIND_FILE:
        case KIND_FOLDER: chosen = choosePath(owner, text, prop->m_nKind == KIND_FOLDER); break;
        default: chosen = m_pBar->RunEllipsis(item, text, owner); break;
        }
        // A dialog runs the event loop: the rows may have been rebuilt meanwhile.
        if (chosen.isEmpty() || !alive)
            return;
        editor->edit->setText(chosen);
        emit const_cast<PropertyDelegate*>(this)->commitData(editor);
        emit const_cast<PropertyDelegate*>(this)->closeEditor(editor);
    });
    return editor;
}

void PropertyDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    const CBInfoProp* prop = propAt(index);
    const QVariant value = index.data(CPropertyBar::ValueRole);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        combo->setCurrentIndex(combo->findText(value.toString()));
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        plain->setPlainText(value.toString());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        line->setText(index.data(Qt::DisplayRole).toString());
    } else if (auto* button = dynamic_cast<ButtonEdit*>(editor)) {
        QString text = value.toString();
        if (prop->m_nKind == KIND_COLOR)
            text = TextOfColor(value.value<QColor>());
        else if (prop->m_nKind == KIND_FONT)
            text = TextOfFont(value.value<QFont>(), index.data(CPropertyBar::CharsetRole).toInt());
        button->edit->setText(text);
        button->setProperty(kInitial, text);
    }
}

void PropertyDelegate::setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const
{
    const CBInfoProp* prop = propAt(index);
    QTreeWidgetItem* item = m_pBar->Grid()->itemFromIndex(index);
    if (!prop || !item)
        return;
    QVariant value;
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // The same entry chosen again still counts: its template copies start afresh.
        if (!combo->property(kChosen).toBool())
            return;
        m_pBar->CommitValue(item, combo->currentText());
        return;
    } else if (auto* plain = qobject_cast<QPlainTextEdit*>(editor)) {
        value = plain->toPlainText();
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
        // A date row left as it shows commits nothing, also one whose text is no date.
        if (prop->m_nKind == KIND_DATE && line->text() == index.data(Qt::DisplayRole).toString())
            return;
        value = prop->m_nKind == KIND_DATE
                    ? QVariant(DateOfText(line->text(), IsTimeOnly(prop->m_dwData)))
                    : QVariant(line->text());
        // A cleared date is empty on purpose; a mistyped one is not.
        if (prop->m_nKind == KIND_DATE && !value.toDateTime().isValid() && !line->text().trimmed().isEmpty()) {
            m_pBar->Refuse(QStringLiteral("Invalid DateTime '%1'").arg(line->text().trimmed()));
            return;
        }
    } else if (auto* button = dynamic_cast<ButtonEdit*>(editor)) {
        const QString text = button->edit->text();
        if (text == button->property(kInitial).toString())
            return;
        if (prop->m_nKind == KIND_COLOR) {
            value = ColorOfText(text);
        } else if (prop->m_nKind == KIND_FONT) {
            int charset = 1;
            value = FontOfText(text, &charset);
            item->setData(1, CPropertyBar::CharsetRole, charset);
        } else {
            value = text;
        }
    } else {
        return;
    }
    // An editor left without a change commits nothing.
    if (value == index.data(CPropertyBar::ValueRole))
        return;
    m_pBar->CommitValue(item, value);
}

void PropertyDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                            const QModelIndex&) const
{
    QRect rect = option.rect;
    if (qobject_cast<QPlainTextEdit*>(editor))
        rect.setHeight(rect.height() * 5);
    editor->setGeometry(rect);
}
