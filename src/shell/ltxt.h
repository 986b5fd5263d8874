#pragma once
// Language files beside the program ("Zorvek18_RUS.lng": lines "key = value") and
// the re-titling of everything registered when the language changes.

#include <QString>

// Start-up: loads the stored language, falling back to the built-in English.
void InitLang();
// Loads the file of `code` into the language map; `apply` re-titles what is on show.
// True when at least one text was loaded.
bool LoadLangFile(const QString& code, bool apply);
// Path of the language file for `code`, matched case-insensitively; empty when none.
QString LangFilePath(const QString& code);
