#pragma once
// Value editors of parameters: the fill functions of their member lists and the
// reference texts that name a bound property ("{D.i.j}", "{S.i.j}", "{C.i.k.j}").
// CBInfoPrm::WraperParam builds the editors.

#include <QString>

#include "model/props/binfoprop.h"
#include "model/props/mdxdimitem.h"

// Offers the entries of the list in `prop`'s m_dwCombo; the choice is written as the
// chosen keys, each in brackets, joined by "," ("[a],[b]").
void FillComboTree(MemberTree* tree, CBInfoProp* prop, bool readBack);
// Offers every property of the data sources, sheets and grid columns; the choice binds
// the parameter that owns `prop` ("cprop") to the chosen property.
void FillPropTree(MemberTree* tree, CBInfoProp* prop, bool readBack);
// The property that a reference text names, or null.
CBInfoProp* GetPropByRef(const QString& text);
// Parameters bound to a property of `from`, a list about to die, are bound to the
// property at the same place of `to` instead, or become plain values without one.
void MoveParamBindings(const PropList& from, const PropList* to);
