// Product codes, the registry keys of each product line per generation, and
// the shortcuts made after an installation.

#include "environment/general_mod.h"

#include "environment/translation.h"

namespace {

// Gives an empty text while TLUM is null, so the shortcut list can be built before any translation
// object exists.
QString UserText(int number)
{
    return TLUM ? TLUM->GetText(number) : QString();
}

// Generation 0 names the third generation's keys, 1 the second's, 2 the
// first generation's installation lists.
const char *ProductKeySuffix(int32_t productLine, int32_t generation)
{
    // Rows are indexed by product line and columns by generation. Row 0 is the fall-back for
    // product lines outside the known range.
    static const char *const kSuffixes[][3] = {
        {"\\ZORVNOTHING", "\\ZORVNOTHING", "\\ZORVNOTHING\\INSTALLATIONS"},
        {"\\ZORVLUMIO3", "\\ZORVLUMIO2", "\\ZORVLUMIO\\INSTALLATIONS"},
        {"\\ZORVLUMIO3", "\\ZORVLUMIO2", "\\ZORVLUMIO_KORVELL\\INSTALLATIONS"},
        {"\\ZORVLUMIO3", "\\ZORVLUMIO2", "\\ZORVLUMIO\\INSTALLATIONS"},
        {"\\ZORVVANTOR7", "\\ZORVVANTOR6", "\\ZORVVANTOR\\INSTALLATIONS"},
        {"\\ZORVLUMIOPRO3", "\\ZORVLUMIOPRO", "\\PLEASEDONTFINDME"},
        {"\\ZORVLUMIOPRO3", "\\ZORVLUMIOPRO", "\\PLEASEDONTFINDME"},
    };
    // A generation outside 0..2 gets the same suffix as row 0, generation 0.
    if (generation < 0 || generation > 2)
        return "\\ZORVNOTHING";
    const int32_t row = productLine >= kFirstProductLine && productLine <= kLastProductLine ? productLine : 0;
    return kSuffixes[row][generation];
}

// Reads the first five characters of `flags`: a '1' sets the matching bool and any other character
// clears it. `flags` must therefore hold at least five characters.
TShortcutToAdd Shortcut(const QString &exeName, const QString &subFolder, const QString &displayName,
                        const char *flags)
{
    TShortcutToAdd shortcut;
    shortcut.ExeName = exeName;
    shortcut.SubFolder = subFolder;
    shortcut.DisplayName = displayName;
    // The order of these pointers fixes which flag each character position controls.
    bool *fields[] = {&shortcut.WarnIfMissing, &shortcut.Flag2, &shortcut.StartMenu, &shortcut.Flag4,
                      &shortcut.Flag5};
    for (int i = 0; i < 5; ++i)
        *fields[i] = flags[i] == '1';
    return shortcut;
}

} // namespace

EProductLine TGeneralMod::ProductLineFromCode(const QString &code) const
{
    // The lookup uses the trimmed, upper-cased code, so " abc " finds an entry stored as "ABC". A
    // code with no entry gives ZorvNothing.
    const auto found = CodeToProductLine.find(code.trimmed().toUpper());
    return found == CodeToProductLine.end() ? EProductLine::ZorvNothing : found->second;
}

QString TGeneralMod::ProductLineCode(EProductLine line) const
{
    // Gives an empty string for a line that has no code, and GetShortcutsToAdd then puts that
    // empty code into the uninstaller's arguments.
    const auto found = ProductLineToCode.find(line);
    return found == ProductLineToCode.end() ? QString() : found->second;
}

QString TGeneralMod::GetMakerRegistryKey()
{
    return QStringLiteral("SOFTWARE\\VELDMARK");
}

QString TGeneralMod::GetInstallationsRegistryKey()
{
    return GetMakerRegistryKey() + QStringLiteral("\\INSTALLATIONS");
}

QString TGeneralMod::GetProductRegistryKey(int32_t productLine, int32_t generation)
{
    return GetMakerRegistryKey() + QString::fromLatin1(ProductKeySuffix(productLine, generation));
}

// The product itself (desktop and menu), the maker's tools that come with
// it, and its uninstaller; flags in the order WarnIfMissing, Flag2,
// StartMenu, Flag4, Flag5.
std::vector<TShortcutToAdd> TGeneralMod::GetShortcutsToAdd(const QString &exeName, const QString &editionFolder,
                                                           const QString &title) const
{
    const QString none;
    // Entries for the same program differ only in flags. For example, "11010" sets WarnIfMissing,
    // Flag2 and Flag4, while "11100" sets WarnIfMissing, Flag2 and StartMenu.
    std::vector<TShortcutToAdd> shortcuts = {
        Shortcut(exeName, editionFolder, title, "11010"),
        Shortcut(exeName, editionFolder, title, "11100"),
        Shortcut(QStringLiteral("Brennic.exe"), none, UserText(180), "01010"),
        Shortcut(QStringLiteral("Brennic.exe"), none, UserText(180), "01100"),
        Shortcut(QStringLiteral("Quillon.exe"), none, UserText(181), "01110"),
        Shortcut(QStringLiteral("Selmark.exe"), none, UserText(182), "01100"),
        Shortcut(QStringLiteral("Tavisko.exe"), none, UserText(185), "01100"),
        Shortcut(QStringLiteral("Dovrant.exe"), none, UserText(183), "01100"),
        Shortcut(QStringLiteral("Vistrel.exe"), QStringLiteral("Vistrel"), UserText(184), "01110"),
        Shortcut(QStringLiteral("uninstall.exe"), none, title, "10001"),
    };
    // Only back() gets arguments, so the uninstaller must stay the last entry. %1 is the code of
    // MediaProductLine and %2 is winLangCode.
    shortcuts.back().Arguments = QStringLiteral("/product:%1 /langcode:%2")
                                     .arg(ProductLineCode(MediaProductLine), winLangCode);
    return shortcuts;
}
