#pragma once
// What follows a committed edit in the property bar: the model, the views, the tabs,
// the explorer and the plug-ins follow the new value.

#include <QString>

class CBInfoProp;
class ISheetTabs;

// `prop` has its new text, `oldText` the text before; `mode` is the bar's mode. `tabs`
// null: no tab strip follows (a bar on its own).
void ReactToPropertyChange(ISheetTabs* tabs, char mode, CBInfoProp* prop, const QString& oldText);

// Why the parameter whose "Type" is `prop` (its list shown in mode `mode`) cannot take
// its new type: its value is none of the new type's. Empty when it can, and for every
// other property.
QString ParamTypeRefusal(char mode, const CBInfoProp* prop);
