/*
 * Translates between Qt locales, Windows language identifiers and the program's "langN" keys,
 * using fixed tables only. LangIdFromLocale scans kLocaleIds in order. LanguageKeyOfLangId
 * searches kLanguageKeys for the identifier. PreselectedLanguage compares only the
 * primary-language bits with kPreselections. Each has a fixed result when nothing matches: 1024,
 * an empty string and -1.
 */
#include "environment/language_ids.h"

#include <initializer_list>

namespace {

// `key` is the N of "langN"; `ids` lists every identifier that maps to it.
struct KeyEntry {
    int key;
    std::initializer_list<uint16_t> ids;
};

// Which Windows languages the program's language keys stand for.
const KeyEntry kLanguageKeys[] = {
    {0, {1045}},
    {1, {1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273, 12297, 13321, 16393,
         17417, 18441}},
    {2, {1029}},
    {3, {1031, 2055, 3079, 4103, 5127}},
    {4, {5146, 8218, 30746}},
    {5, {1049}},
    {6, {26, 1050, 4122}},
    {7, {1038}},
    {8, {1040}},
    {9, {1034, 2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346,
         15370, 16394, 17418, 18442, 19466, 20490, 21514}},
    {10, {2074, 3098, 6170, 7194, 31770}},
    {11, {1036, 2060, 3084, 4108, 5132, 6156}},
    {12, {1026}},
    {13, {1048}},
    {14, {1051}},
    {15, {1046, 2070}},
    {16, {1053, 2077}},
    {17, {1063}},
    {18, {1058}},
    {19, {1035}},
};

// One locale row; `id` is the identifier returned when `language` and `territory` match.
struct LocaleEntry {
    QLocale::Language language;
    QLocale::Territory territory; // AnyTerritory: the language's default
    uint16_t id;
};

// Territory-specific entries before the language's default.
const LocaleEntry kLocaleIds[] = {
    {QLocale::English, QLocale::UnitedKingdom, 2057},
    {QLocale::English, QLocale::Australia, 3081},
    {QLocale::English, QLocale::Canada, 4105},
    {QLocale::English, QLocale::NewZealand, 5129},
    {QLocale::English, QLocale::Ireland, 6153},
    {QLocale::English, QLocale::SouthAfrica, 7177},
    {QLocale::English, QLocale::India, 16393},
    {QLocale::English, QLocale::Singapore, 18441},
    {QLocale::English, QLocale::AnyTerritory, 1033},
    {QLocale::German, QLocale::Switzerland, 2055},
    {QLocale::German, QLocale::Austria, 3079},
    {QLocale::German, QLocale::Luxembourg, 4103},
    {QLocale::German, QLocale::Liechtenstein, 5127},
    {QLocale::German, QLocale::AnyTerritory, 1031},
    {QLocale::Spanish, QLocale::Mexico, 2058},
    {QLocale::Spanish, QLocale::Argentina, 11274},
    {QLocale::Spanish, QLocale::AnyTerritory, 3082},
    {QLocale::French, QLocale::Belgium, 2060},
    {QLocale::French, QLocale::Canada, 3084},
    {QLocale::French, QLocale::Switzerland, 4108},
    {QLocale::French, QLocale::AnyTerritory, 1036},
    {QLocale::Portuguese, QLocale::Portugal, 2070},
    {QLocale::Portuguese, QLocale::AnyTerritory, 1046},
    {QLocale::Swedish, QLocale::Finland, 2077},
    {QLocale::Swedish, QLocale::AnyTerritory, 1053},
    {QLocale::Croatian, QLocale::BosniaAndHerzegowina, 4122},
    {QLocale::Croatian, QLocale::AnyTerritory, 1050},
    {QLocale::Bosnian, QLocale::AnyTerritory, 5146},
    {QLocale::Polish, QLocale::AnyTerritory, 1045},
    {QLocale::Czech, QLocale::AnyTerritory, 1029},
    {QLocale::Russian, QLocale::AnyTerritory, 1049},
    {QLocale::Hungarian, QLocale::AnyTerritory, 1038},
    {QLocale::Italian, QLocale::AnyTerritory, 1040},
    {QLocale::Bulgarian, QLocale::AnyTerritory, 1026},
    {QLocale::Romanian, QLocale::AnyTerritory, 1048},
    {QLocale::Slovak, QLocale::AnyTerritory, 1051},
    {QLocale::Lithuanian, QLocale::AnyTerritory, 1063},
    {QLocale::Ukrainian, QLocale::AnyTerritory, 1058},
    {QLocale::Finnish, QLocale::AnyTerritory, 1035},
    {QLocale::Japanese, QLocale::AnyTerritory, 1041},
};

// Returned for a language that has no row in kLocaleIds.
constexpr uint16_t kNeutral = 1024;
// Serbian is decided by script before the table is scanned, so it has no rows there.
constexpr uint16_t kSerbianLatin = 2074;
constexpr uint16_t kSerbianCyrillic = 3098;

// Primary languages of the language-choice list, by list position. Serbian
// and Croatian share one primary language.
struct Preselection {
    // The low ten bits of an identifier.
    uint16_t primary;
    // Position in LanguageChoiceNames. Position 6 (Croatian) never appears, because a Croatian
    // identifier matches the 0x1A row and gets 4.
    int position;
};
const Preselection kPreselections[] = {
    {0x15, 0}, // Polish
    {0x09, 1}, // English
    {0x05, 2}, // Czech
    {0x07, 3}, // German
    {0x1A, 4}, // Serbian and Croatian
    {0x19, 5}, // Russian
    {0x0E, 7}, // Hungarian
};

} // namespace

uint16_t LangIdFromLocale(const QLocale &locale)
{
    // The C locale matches no row, so it is answered first with English (1033).
    if (locale.language() == QLocale::C)
        return 1033;
    // Any script other than Cyrillic, Latin included, gives 2074.
    if (locale.language() == QLocale::Serbian)
        return locale.script() == QLocale::CyrillicScript ? kSerbianCyrillic : kSerbianLatin;
    // The first matching row wins, so territory rows must stay above their language's AnyTerritory
    // row. For example, English in Canada passes the UK and Australia rows and gets 4105; English
    // in the United States reaches the AnyTerritory row and gets 1033.
    for (const LocaleEntry &entry : kLocaleIds) {
        if (entry.language == locale.language()
            && (entry.territory == QLocale::AnyTerritory || entry.territory == locale.territory()))
            return entry.id;
    }
    return kNeutral;
}

QString LanguageKeyOfLangId(uint16_t langId)
{
    // The first entry listing the identifier wins. For example, 4105 is in key 1's list and gives
    // "lang1"; 1024 is in none and gives an empty string.
    for (const KeyEntry &entry : kLanguageKeys) {
        for (const uint16_t id : entry.ids) {
            if (id == langId)
                return QStringLiteral("lang%1").arg(entry.key);
        }
    }
    return {};
}

int PreselectedLanguage(uint16_t langId)
{
    // For example, 2055 is 0x807; its low ten bits are 0x007, which gives position 3. 4122 leaves
    // 0x1A, which gives position 4.
    const uint16_t primary = langId & 0x3FF;
    for (const Preselection &entry : kPreselections) {
        if (entry.primary == primary)
            return entry.position;
    }
    // For example, 1040 leaves 0x10, which has no row.
    return -1;
}
