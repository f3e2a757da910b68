#pragma once

#include <QString>

#include <bitset>

// The nine product kinds, in the order in which discovery tries them.
enum class EProductKind {
    LumioPro,   // TZorvLumioPro
    LumioPro3,  // TZorvLumioPro3
    Vantor,     // TZorvVantor
    Vantor6,    // TZorvVantor6
    Vantor7,    // TZorvVantor7
    Lumio2,     // TZorvLumio2
    Lumio3,     // TZorvLumio3
    Lumio,      // TZorvLumio
    Ferrin,     // TZorvFerrin
};
inline constexpr int kProductKindCount = 9;

class TProductKinds {
public:
    bool Holds(EProductKind kind) const { return bits_.test(size_t(kind)); }
    void Add(EProductKind kind) { bits_.set(size_t(kind)); }
    bool None() const { return bits_.none(); }

private:
    std::bitset<kProductKindCount> bits_;
};

// Which kinds an installation folder holds. The module lists alone cannot
// tell them apart: the kitchen list names the tile module, the professional
// editions check the kitchen modules, and the generations share their file
// names. So each kind is named by its own files:
//
// - Its executable. The first and second generation keep it in the folder
//   itself: "ZorvLumioPro.exe" for the professional tile edition,
//   "ZorvVantor.exe" for the kitchen program, "ZorvLumio.exe" (or the Korvell
//   line's "zorvlumio_korvell.exe") for the tile program, "ZorvNothing.exe"
//   for the interiors program. The third generation keeps its own in the
//   edition folder ("ZORVLumioPro.exe", "ZORVVantor.exe", "ZORVLumio.exe").
//   Names are matched without regard to letter case, as the products' file
//   system matches them, so the generations' spellings name the same file.
// - For the kitchen and tile programs of the folder itself, the generation:
//   the second when the folder's tile module carries a version of major
//   number 2 or more, the first otherwise (older, missing or unversioned tile
//   module). The professional edition exists only from the second
//   generation, the interiors program only in one.
// - On top of that the module test of discovery: at least one file of the
//   kind's module list exists where the kind keeps its modules (the folder,
//   or the edition folder for the third generation).
//
// `editionFolder` is the third generation's folder inside `folder`.
TProductKinds KindsInFolder(const QString &folder, const QString &editionFolder);
