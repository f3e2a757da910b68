#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

// What Windows tells a program about the machine: the processor description
// it keeps in the registry, the system version and the user's language. On
// Linux these facts come from /proc/cpuinfo and the locale; tests give their
// own through the same interface.

struct TProcessorFacts {
    std::optional<QString> NameString; // "ProcessorNameString"
    std::optional<QString> Identifier; // "Identifier"
    std::optional<int32_t> MHz;        // "~MHz"
};

inline constexpr int32_t kPlatformWin9x = 1;
inline constexpr int32_t kPlatformNT = 2;

// The fields of OSVERSIONINFO the program looks at.
struct TSystemVersionFacts {
    int32_t PlatformId = 0; // 1 Windows 9x, 2 NT
    int32_t Major = 0;
    int32_t Minor = 0;
    QString ServicePack;    // szCSDVersion
};

class IMachineFacts {
public:
    virtual ~IMachineFacts() = default;
    virtual TProcessorFacts Processor() const = 0;
    virtual TSystemVersionFacts SystemVersion() const = 0;
    virtual bool Is64BitSystem() const = 0;
    virtual uint16_t UserDefaultLangID() const = 0;
};

// Facts given as values; a 64-bit Windows 10 of an English user until set.
class TFixedMachineFacts : public IMachineFacts {
public:
    TProcessorFacts ProcessorFacts;
    TSystemVersionFacts VersionFacts{kPlatformNT, 10, 0, {}};
    bool SixtyFourBit = true;
    uint16_t LangId = 1033;

    TProcessorFacts Processor() const override { return ProcessorFacts; }
    TSystemVersionFacts SystemVersion() const override { return VersionFacts; }
    bool Is64BitSystem() const override { return SixtyFourBit; }
    uint16_t UserDefaultLangID() const override { return LangId; }
};

// This machine, seen as a 64-bit Windows 10 would describe it.
class TLinuxMachineFacts : public IMachineFacts {
public:
    explicit TLinuxMachineFacts(QString cpuInfoPath = QStringLiteral("/proc/cpuinfo"));
    TProcessorFacts Processor() const override;
    TSystemVersionFacts SystemVersion() const override;
    bool Is64BitSystem() const override { return true; }
    uint16_t UserDefaultLangID() const override;

private:
    QString cpuInfoPath_;
};

// The first processor's block of a /proc/cpuinfo text, in the registry's
// terms: "model name", an identifier in the form Windows writes for x86
// processors ("Intel64 Family 6 Model 158 Stepping 10") and "cpu MHz".
TProcessorFacts ProcessorFactsFromCpuInfo(const QByteArray &cpuInfo);

// Writes the processor description under HKEY_LOCAL_MACHINE and keeps the
// key "SOFTWARE\Wow6432Node" in step with the system's bitness, as the
// registry of a Windows machine holds them. Values the facts lack are
// removed. A store that cannot be written is traced and left as it is.
void SeedMachineRegistry(const IMachineFacts &facts);

inline constexpr auto kCentralProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
