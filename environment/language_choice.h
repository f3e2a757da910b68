#pragma once

#include "environment/profile_ini.h"

#include <QLocale>
#include <QString>
#include <QStringList>

// The language choice asked of the user when the program has no jezyk.ini.
// The translation logic reaches the dialog only through this interface, so
// it runs without a display; the main routine installs the real dialog.
class ILanguageChoice {
public:
    virtual ~ILanguageChoice() = default;
    // Shows the choice for the language file at `iniPath`, which the choice
    // writes (WriteLanguageFile). Returns the chosen list position, -1 for
    // none.
    virtual int Choose(const QString &iniPath) = 0;
    // False for a choice that asks nobody and writes nothing: its language
    // holds for this run alone, and a later run that can ask still asks.
    virtual bool AsksTheUser() const { return true; }
};

// The language of the user's locale, for a run nobody can ask: the locale's
// language when it is one of the eight, else English. Writes no file.
class TLocaleLanguageChoice : public ILanguageChoice {
public:
    int Choose(const QString &iniPath) override;
    bool AsksTheUser() const override { return false; }
};

// Makes the locale's language the process's language choice.
void InstallLocaleLanguageChoice();

// The list position of the locale's language; English (1) for a locale of
// none of the eight, the C locale among them.
int LanguageOfLocale(const QLocale &locale);

// The choice used when a translation object has none of its own; null
// (nothing asked) until the main routine installs one.
ILanguageChoice *DefaultLanguageChoice();
void SetDefaultLanguageChoice(ILanguageChoice *choice);

// The languages the user can choose, by list position = language number:
// "Polski", "English", "Czech", "German", "Serb", "Russian", "Croatian",
// "Hungarian".
QStringList LanguageChoiceNames();

// jezyk.ini's section [jezyki] for the choice at `position`: domyslny =
// "lang" + position, ile = 8, lang0 ... lang7 the names above.
void FillLanguageFile(TProfileIni &ini, int position);
TProfileIni LanguageFileFor(int position);
// Writes that content into the file at `iniPath`; false when it cannot.
bool WriteLanguageFile(const QString &iniPath, int position);

inline constexpr auto kLanguageSection = "jezyki";
