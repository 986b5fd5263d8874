#pragma once
// UI texts by string id: the active language's text when it has one, else the
// built-in English text, else "?".

#include <QString>

QString LTxt(int id);
// The language map's text under the id in decimal; empty when absent.
QString LTxtById(int id);
// The language map's text under prefix + number (the bare prefix for a negative number).
QString LTxtByKey(const QString& prefix, int number);
// Re-titles the combo values, properties and groups registered by `owner` (-1 the
// program, else a plug-in index) from the language map; absent texts restore the
// registered titles.
void TranslatePropRes(int owner);
