#pragma once
// Names are keys: a sheet names its data source, a batch run its distribution, a text
// its parameter, and a nameless sheet reads back as the report root. A rename that
// would leave an object without a name, or with the name of another of its kind, is
// refused.

#include <QString>

#include "model/props/binfoprop.h"

// Why `name` cannot be the name of the object whose "Name" property is `prop` (its list
// shown in mode `mode`); empty when it can, and for every other property.
QString NameRefusal(char mode, const CBInfoProp* prop, const QString& name);
