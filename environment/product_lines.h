#pragma once

#include <QString>

#include <cstdint>
#include <map>

// The maker's design programs grouped into product lines. The interiors
// product has no line of its own and reports ZorvNothing.
enum class EProductLine : int32_t {
    ZorvNothing = 0,
    ZorvLumio = 1,
    ZorvLumioKorvell = 2,
    ZorvLumioDemo = 3,
    ZorvVantor = 4,
    ZorvLumioPro = 5,
    ZorvLumioProDemo = 6,
};

inline constexpr int kFirstProductLine = 1;
inline constexpr int kLastProductLine = 6;
// The lines that had a product in the first generation.
inline constexpr EProductLine kElderProductLines[] = {EProductLine::ZorvLumio, EProductLine::ZorvLumioKorvell,
                                                      EProductLine::ZorvVantor};

using TStringToProductMap = std::map<QString, EProductLine>;
using TProductToStringMap = std::map<EProductLine, QString>;

// One start-menu or desktop link the download manager may make after a
// product has been installed. Only WarnIfMissing and StartMenu steer the
// installation; the other flags are carried for the shell step.
struct TShortcutToAdd {
    QString ExeName;
    QString SubFolder;   // below the product's folder; empty for the folder itself
    QString Arguments;
    QString DisplayName;
    bool WarnIfMissing = false; // a missing target is reported in the installation log
    bool Flag2 = false;
    bool StartMenu = false;     // an existing target gets a start-menu entry
    bool Flag4 = false;
    bool Flag5 = false;
    bool operator==(const TShortcutToAdd &) const = default;
};
