#pragma once

#include "environment/installation_log.h"
#include "environment/machine_facts.h"
#include "environment/product_lines.h"
#include "platform/registry.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <vector>

// What the environment module is built from. The main routine takes them from
// the running process; tests give their own.
struct TGeneralModInputs {
    QString ProgramFolder;      // folder of the running executable
    QStringList Parameters;     // command-line parameters after the program name
    const IMachineFacts *Facts = nullptr;
    // The diagnostic log, a Windows path mapped into the environment root.
    QString DiagnosticLogPath = QStringLiteral("C:\\installationlog.txt");

    static TGeneralModInputs FromApplication(const IMachineFacts &facts);
};

// The environment data module: facts about the machine, the installation
// media and the installed product lines, gathered once at start-up and
// written to a diagnostic log; the built-in text table; product codes,
// registry keys and shortcut lists. Created first by the main routine into
// the global GeneralMod and kept until exit.
class TGeneralMod {
public:
    explicit TGeneralMod(const TGeneralModInputs &inputs);
    ~TGeneralMod();
    TGeneralMod(const TGeneralMod &) = delete;
    TGeneralMod &operator=(const TGeneralMod &) = delete;

    // Diagnostic log; other parts append with InstallationLog.Add.
    TInstallationLog InstallationLog;
    // Built-in texts by number, kTextSlots slots.
    QStringList TextTable;

    QString ProcessorName;
    int32_t ProcessorMHz = 0;
    QString SystemFamily;      // "WINNT", "WIN9X" or empty
    int32_t SystemVersion = 0;
    bool Is64Bit = false;
    bool AdminRights = false;
    QString winLangCode;       // "lang0", "lang1", "lang2" or "lang9"

    QString ProgramFolder;           // ends with "/"
    QString InstallationFilesPath;
    QString SetupIniName;
    EProductLine MediaProductLine = EProductLine::ZorvNothing;
    std::map<EProductLine, QString> ElderInstallationPaths;
    std::map<EProductLine, QString> CurrentInstallationPaths;

    int32_t ProgramMode = 0;   // 0 Standard, 1 Update
    QString UpdatePath;
    EProductLine UpdateProduct = EProductLine::ZorvNothing;

    TStringToProductMap CodeToProductLine;
    TProductToStringMap ProductLineToCode;
    QString ViewerFileExtension;

    // Names for the diagnostic lines.
    QString GetProductLineName(EProductLine line) const;
    QString GetProductName() const;

    // Installation media and installation paths.
    QString GetSetupIniPath() const;
    bool ReadSetupProductInfo();
    bool FindInstallationPaths();
    QString GetElderInstallationPath(EProductLine line) const;

    bool ReadCommandLine();

    // Built-in text table.
    static constexpr int kTextSlots = 1000;
    void ResetTextTable();
    void LoadBuiltInTexts(const QString &languageKey);
    QString GetBuiltInText(int number) const;

    // Product lines, registry keys, shortcuts.
    EProductLine ProductLineFromCode(const QString &code) const;
    QString ProductLineCode(EProductLine line) const;
    static QString GetMakerRegistryKey();
    static QString GetInstallationsRegistryKey();
    static QString GetProductRegistryKey(int32_t productLine, int32_t generation);
    std::vector<TShortcutToAdd> GetShortcutsToAdd(const QString &exeName, const QString &editionFolder,
                                                  const QString &title) const;

private:
    void Initialize();
    void InitNames();
    void ReadProcessor();
    void ReadProcessorKey();
    void ReadSystem();
    void ReadSystemVersion();
    void Read64Bit();
    void ReadLanguage();
    void FindElderInstallationPath(EProductLine line);
    void FindPathsInInstallationList(HKEY_ROOT root);
    void FindThirdGenerationPath(EProductLine line);
    bool IsCurrentInstallationFolder(const QString &folder) const;
    void AppendDiagnosticLines();
    void SaveDiagnosticLog();

    const IMachineFacts &facts_;
    QStringList parameters_;
    QString diagnosticLogPath_;
};

extern TGeneralMod *GeneralMod;
