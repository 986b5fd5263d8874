#pragma once
// Application options: stored in the settings file, one value per option key.

#include <QByteArray>
#include <QString>

class CBInfoProp;

void SaveOption(CBInfoProp* option);
// Mode 'P' writes every option; other modes do nothing.
void SaveOptions(char mode);
// Exclusive-or of each byte with the scramble key; the key is the setting
// "ScrambleKey", with the built-in text as its default.
QByteArray XorScramble(const QByteArray& value);
// The stored form of a scrambled value: two letters 'A'..'P' per scrambled byte.
QString ScrambleToLetters(const QByteArray& value);
// Reads every option's stored value, or its default when none is stored.
void LoadOptions();
