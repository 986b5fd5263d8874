#pragma once
// Properties, combo values and property groups: every piece of configurable state of
// a report object, an option or a type template is one CBInfoProp. Plug-ins read and
// write these fields directly, so their order is part of the plug-in contract.

#include <QList>
#include <QSet>
#include <QString>
#include <QtGlobal>
#include <initializer_list>

class CBInfoProp;
class CBICombos;
using PropList = QList<CBInfoProp*>;
using ComboList = QList<CBICombos*>;

enum PropFlag : unsigned int {
    PROP_VISIBLE = 0x1,
    PROP_STORED = 0x4,
    PROP_READONLY = 0x8,
    PROP_INT = 0x10,
    PROP_STRING = 0x20,
    PROP_SCRAMBLED = 0x40,
    PROP_DEFAULT_FLAGS = 0x25,
};

enum PropKind : unsigned int {
    KIND_BOOL = 2,
    KIND_COLOR = 3,
    KIND_COMBO = 4,
    KIND_DATE = 5,
    KIND_TEXT = 6,
    KIND_FONT = 10,
    KIND_FILE = 11,
    KIND_FOLDER = 12,
    KIND_EDITOR = 13,
    KIND_MEMBERS = 14,
    KIND_REFERENCE = 15,
};

// m_dwData bit of a kind-6 property: the text is long and gets a multi-line editor.
constexpr quintptr PROP_LONG_TEXT = 0x40000;

// Editor of a kind-13 property: gets the value text and the property, returns the new
// text, or an empty text for "no change".
using PropEditorFn = QString (*)(const QString& value, CBInfoProp* prop);

class CBInfoProp {
public:
    CBInfoProp(void* owner, int group, const QString& name, const QString& title,
               const QString& defaultValue, unsigned int flags, unsigned int kind,
               quintptr data, quintptr combo, int instance, int plugIn);
    CBInfoProp(const CBInfoProp* source, int instance);
    CBInfoProp(const CBInfoProp&) = default;
    CBInfoProp& operator=(const CBInfoProp&) = default;

    void CopyProp(const CBInfoProp* source, int instance);
    void PISetInt(int value, unsigned int flags);
    void PISetString(const QString& value, unsigned int flags);
    void PISetCombo(const QString& key, const ComboList* combos, int list);
    // Selects `combo`, the entry at `position` of its list, or nothing when it is null.
    void PISelectCombo(CBICombos* combo, int position);

    bool IsVisible() const { return m_nFlags & PROP_VISIBLE; }
    bool IsStored() const { return m_nFlags & PROP_STORED; }
    bool IsReadOnly() const { return m_nFlags & PROP_READONLY; }
    bool IsOption(unsigned int mask) const { return (m_nFlags & mask) == mask; }

    // The value with its formulas between tildes evaluated, for the sheet of `view`'s
    // document. Only text properties carry formulas.
    QString PGetParsedValue(void* view) const;

    CBICombos* SelectedCombo() const { return reinterpret_cast<CBICombos*>(m_dwCombo); }

    char m_cTag = 'P';
    int m_nGroup = 0;
    void* m_pOwner = nullptr;
    QString m_strName;
    QString m_strTitle;
    QString m_strTitleOrig;
    QString m_strValue;
    QString m_strDefault;
    int m_nValue = -1;
    unsigned int m_nFlags = PROP_DEFAULT_FLAGS;
    unsigned int m_nKind = KIND_TEXT;
    quintptr m_dwData = 0;
    quintptr m_dwCombo = 0;
    CBInfoProp* m_pLink = nullptr;
    int m_nInstance = 0;
    int m_nPlugIn = -1;
};

class CBICombos {
public:
    CBICombos(int list, const QString& key, const QString& title, int plugIn);

    int m_nList;
    int m_nPlugIn;
    QString m_strKey;
    QString m_strTitle;
    QString m_strTitleOrig;
};

class CBInfoPropGrps {
public:
    explicit CBInfoPropGrps(const QString& title);

    int m_nIndex = 0;
    QString m_strTitle;
    QString m_strTitleOrig;
    int m_nSection = -1;
};

// Takes the properties of an object that goes out of theApp.m_arMainProps. While a
// MainPropsRemoval lives they are only noted, and leave in one pass at its end: many
// objects going with one search each would take quadratic time.
void ForgetMainProps(std::initializer_list<CBInfoProp*> props);

class MainPropsRemoval {
public:
    MainPropsRemoval();
    ~MainPropsRemoval();
    MainPropsRemoval(const MainPropsRemoval&) = delete;
    MainPropsRemoval& operator=(const MainPropsRemoval&) = delete;

private:
    friend void ForgetMainProps(std::initializer_list<CBInfoProp*> props);
    QSet<CBInfoProp*> m_going;
    bool m_bOutermost = false;
};

// First property of `list` keyed exactly `key`; a null list searches the options.
CBInfoProp* FindPropByName(const QString& key, const PropList* list);
QString GetPropS(const QString& key, const PropList* list);
