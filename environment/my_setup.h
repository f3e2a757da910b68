#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>

// The program's key of the current user and its own file names. The file
// names are relative: they name files in the current folder.
inline const QString kProgramKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna6");
inline const QString kLastUpdateValue = QStringLiteral("LastUpdate");
inline const QString kProgramFileName = QStringLiteral("Quillon.exe");
inline const QString kOldProgramFileName = QStringLiteral("Quillon-OLD.EXE");
inline const QString kNewProgramFileName = QStringLiteral("Ruvenna.exe");
inline const QString kArchiverLibraryFileName = QStringLiteral("7z.dll");

// The name after `name` in the sequence a self-update picks a free name from
// and start-up clears: Ruvenna.exe, Ruvenna-0.exe, Ruvenna-0-1.exe, ...
inline QString NextProgramCopyName(const QString &name, int step)
{
    return name.left(name.lastIndexOf(QLatin1Char('.'))) + QStringLiteral("-%1.exe").arg(step);
}

// The switches and settings of one run, read directly by the other modules,
// and the start-up rules that decide whether the run goes on: a second silent
// instance, a silent run too soon after the last update and a silent run the
// user has switched off all end it; a silent run a week after the last update
// becomes a visible one; a program that does not run under its fixed name
// copies itself there and starts the copy.
class TMySetup {
public:
    bool Silent = false;
    bool Slow = false;
    bool Force = false;
    bool NoDecode = false;
    bool TestMode = false;
    bool AllowSilentMode = true;
    int32_t SkipDatabases = 0;
    QStringList ExtraDirs;   // "/dir" folders; nothing reads them
    // The password of the packages from the server; the value
    // ArchivePassword under the program key replaces it. Never logged and
    // never written back.
    QString ArchivePassword = QStringLiteral("kret_widokowy_mruczek");
    // Downloaded Windows installers cannot run here by themselves: what goes
    // before a program installer's own arguments ("wine") and what stands in
    // for the Windows Installer ("wine msiexec"). Empty: they are not started.
    // Read from the program key's ProgramLauncher and PackageLauncher, split
    // into arguments as a command line is, quotes kept together; no shell.
    QStringList ProgramLauncher;
    QStringList PackageLauncher;
    // The client identifier the usage report, saveLog.php and saveBases.php
    // carry: the value ClientId under the program key; empty when not set.
    QString ClientId;

    static constexpr int kSilentPauseDays = 7;
    static constexpr int kSlowStartMs = 3000;

    // First thing the main routine does, with the process's arguments
    // (argument 0 is the program). A run that must not go on asks the
    // application to terminate. Throws Exception when the self-copy fails.
    void StartUp(const QStringList &arguments);
    // Only ever sets a field; "/dir" takes the next argument with it.
    void ReadSwitches(const QStringList &arguments);
    // The rules on the switches read: single silent instance, last update,
    // silent mode allowed. False for a second silent instance, which leaves
    // at once.
    bool ApplyStartUpRules();
    // At the end of a run that was not ended at once: the version and
    // AllowSilentMode under the program key.
    void SaveSettings() const;

private:
    bool IsSecondSilentInstance() const;
    void ReadRegistrySettings();
    void ApplyLastUpdate(double lastUpdate);
    // my_setup_self_copy.cpp
    void CopySelfAndRestart(const QStringList &arguments) const;
    static void RemoveOlderCopies();

    bool secondInstance_ = false;
};

extern TMySetup Setup;

// The program's own file version; empty until the start-up knows it runs
// under its fixed name.
extern QString WersjaProgramu;
