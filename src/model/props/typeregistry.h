#pragma once
// The catalogue of what objects can be: type and value lists, property groups and
// the templates each type contributes. Entries carry the index of the plug-in that
// registered them, which later routes objects of that type to that plug-in.

#include <QString>

#include "model/props/binfoprop.h"

// Fixed list numbers shared with the plug-ins.
enum ComboListNo {
    LIST_RUNTIME = 0,
    LIST_DS_TYPES = 1,
    LIST_DS_NAMES = 3,
    LIST_VIEW_TYPES = 4,
    LIST_STEP_TYPES = 5,
    LIST_EXPORT_FORMATS = 6,
    LIST_COLUMN_TYPES = 7,
    LIST_PARAM_TYPES = 8,
    LIST_FIRST_USER = 101,
};

CBICombos* AddComboValue(int list, const QString& key, const QString& title, int plugIn);
CBICombos* AddDSNType(const QString& key, const QString& title);
CBICombos* AddListType(const QString& key, const QString& title);
CBICombos* AddExportType(const QString& key, const QString& title);
CBICombos* AddExportFormat(const QString& key, const QString& title);
int AddUserCombo();
CBICombos* AddUserComboValue(int list, const QString& key, const QString& title);
int AddPropGrpsInfo(const QString& title);
CBInfoProp* AddProp(CBICombos* type, int group, const QString& key, const QString& title,
                    const QString& defaultValue, unsigned int flags, unsigned int kind,
                    quintptr data = 0, quintptr combo = 0);
// Selects the type that `typeProperty` names and appends copies of its templates to `list`.
void PrepareNewCombo(CBInfoProp* typeProperty, PropList* list, bool useDefaults);
// While one lives, AddComboValue and PrepareNewCombo find an entry by one look-up
// instead of walking the entries of every list: for reading a document of thousands of
// data sources, which adds entries and neither removes nor renames any.
class ComboLookupScope {
public:
    ComboLookupScope();
    ~ComboLookupScope();
    ComboLookupScope(const ComboLookupScope&) = delete;
    ComboLookupScope& operator=(const ComboLookupScope&) = delete;

private:
    bool m_bOwner = false;  // an outer scope's index is left to it
};
// Index of the plug-in that owns the type selected by `typeProperty`, or -1 for built-in.
int OwnerPlugIn(const CBInfoProp& typeProperty);
void FreeTypeRegistry();
