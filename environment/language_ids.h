#pragma once

#include <QLocale>
#include <QString>

#include <cstdint>

// Windows language identifiers (LANGID: primary language in the low ten bits,
// sub-language above) and the program's language keys "lang0", "lang1", ...

// The identifier Windows gives a user of this locale; 1024 (neutral) for a
// language the table does not know, 1033 for the C locale.
uint16_t LangIdFromLocale(const QLocale &locale);

// The language key of the system language: "lang0" Polish, "lang1" English,
// "lang2" Czech, ... "lang19" Finnish; empty for an identifier the table
// lacks.
QString LanguageKeyOfLangId(uint16_t langId);

// Position in the language-choice list preselected for a user of this
// identifier, by its primary language; -1 when none.
int PreselectedLanguage(uint16_t langId);
