// TGeneralMod (global GeneralMod), one file per concern: machine facts, installation media and
// paths, command line, product lines, built-in text table.
#include "environment/general_mod.h"

#include "platform/debug_trace.h"
#include "platform/drive_path.h"
#include "platform/safe_path.h"

#include <QCoreApplication>

// Stays null until the main routine creates the module.
TGeneralMod *GeneralMod = nullptr;

namespace {

// A null pointer selects a function-local static built on first use and kept until exit, so the
// facts_ reference never dangles.
const IMachineFacts &FactsOrThisMachine(const IMachineFacts *facts)
{
    static const TLinuxMachineFacts thisMachine;
    return facts ? *facts : thisMachine;
}

} // namespace

// mid(1) drops the program name. The returned Facts points at the caller's object, which must
// outlive the module because facts_ keeps a reference to it.
TGeneralModInputs TGeneralModInputs::FromApplication(const IMachineFacts &facts)
{
    TGeneralModInputs inputs;
    inputs.ProgramFolder = QCoreApplication::applicationDirPath();
    inputs.Parameters = QCoreApplication::arguments().mid(1);
    inputs.Facts = &facts;
    return inputs;
}

// The order is needed: AppendDiagnosticLines reads the fields that Initialize fills, and the log
// is saved only once every line is in it.
TGeneralMod::TGeneralMod(const TGeneralModInputs &inputs)
    : ProgramFolder(platform::WithTrailingSlash(inputs.ProgramFolder)),
      facts_(FactsOrThisMachine(inputs.Facts)),
      parameters_(inputs.Parameters),
      diagnosticLogPath_(inputs.DiagnosticLogPath)
{
    Initialize();
    ResetTextTable();
    AppendDiagnosticLines();
    SaveDiagnosticLog();
}

TGeneralMod::~TGeneralMod() = default;

// Each step runs whatever the steps before it found.
void TGeneralMod::Initialize()
{
    InitNames();
    ReadProcessor();
    ReadSystem();
    // GetSetupIniPath uses the SetupIniName that InitNames has just set.
    ReadSetupProductInfo();
    FindInstallationPaths();
    ReadCommandLine();
}

void TGeneralMod::InitNames()
{
    InstallationFilesPath = ProgramFolder;
    SetupIniName = QStringLiteral("Setup.ini");
    const std::pair<const char *, EProductLine> codes[] = {
        {"ZL", EProductLine::ZorvLumio},        {"ZLP", EProductLine::ZorvLumioKorvell},
        {"ZLD", EProductLine::ZorvLumioDemo},   {"ZV", EProductLine::ZorvVantor},
        {"ZPRO", EProductLine::ZorvLumioPro},   {"ZPROD", EProductLine::ZorvLumioProDemo},
    };
    for (const auto &[code, line] : codes)
        CodeToProductLine.emplace(QString::fromLatin1(code), line);
    // The reverse map is built from the forward one so the two agree. If two codes named one line,
    // the one visited later in the forward map would overwrite the other.
    for (const auto &[code, line] : CodeToProductLine)
        ProductLineToCode[line] = code;
    ViewerFileExtension = QStringLiteral(".vrl");
}

// The names stand in the diagnostic log, which is written before any text
// table is loaded, so they are fixed rather than user texts.
QString TGeneralMod::GetProductLineName(EProductLine line) const
{
    // ZorvNothing, ZorvLumio and any other value all fall through to "ZORV Lumio", so media with
    // no readable LINE are logged under that name.
    switch (line) {
    case EProductLine::ZorvLumioKorvell:
        return QStringLiteral("ZORV Lumio Korvell");
    case EProductLine::ZorvLumioDemo:
        return QStringLiteral("ZORV Lumio Demo");
    case EProductLine::ZorvVantor:
        return QStringLiteral("ZORV Vantor");
    case EProductLine::ZorvLumioPro:
        return QStringLiteral("ZORV Lumio PRO");
    case EProductLine::ZorvLumioProDemo:
        return QStringLiteral("ZORV Lumio PRO Demo");
    default:
        return QStringLiteral("ZORV Lumio");
    }
}

QString TGeneralMod::GetProductName() const
{
    return GetProductLineName(MediaProductLine);
}

void TGeneralMod::AppendDiagnosticLines()
{
    TInstallationLog &log = InstallationLog;
    log.Add(QStringLiteral("CPU: %1, MHz: %2").arg(ProcessorName).arg(ProcessorMHz));
    log.Add(QStringLiteral("System: %1 (%2, %3 bit)").arg(SystemFamily).arg(SystemVersion).arg(Is64Bit ? 64 : 32));
    log.Add(QStringLiteral("Admin rights: ") + (AdminRights ? QStringLiteral("Present") : QStringLiteral("Can't determine")));
    log.Add(QStringLiteral("Product name: ") + GetProductName());
    log.Add(QStringLiteral("Installation files path: ") + InstallationFilesPath);
    // Every elder line gets a log line, and one with no path found shows "[NONE]".
    for (const EProductLine line : kElderProductLines) {
        const QString path = GetElderInstallationPath(line);
        log.Add(QStringLiteral("Elder installation path found for %1: %2")
                    .arg(GetProductLineName(line), path.isEmpty() ? QStringLiteral("[NONE]") : path));
    }
    // Only lines that have a folder appear here, in the map's key order.
    for (const auto &[line, folder] : CurrentInstallationPaths) {
        log.Add(QStringLiteral("Current installation path found for \"%1\": %2").arg(GetProductLineName(line), folder));
    }
    // Any mode other than 1 is logged as Standard.
    log.Add(QStringLiteral("Program mode: ") + (ProgramMode == 1 ? QStringLiteral("Update") : QStringLiteral("Standard")));
    if (!UpdatePath.isEmpty())
        log.Add(QStringLiteral("Update path: ") + UpdatePath);
    if (UpdateProduct != EProductLine::ZorvNothing)
        log.Add(QStringLiteral("Update product: ") + GetProductLineName(UpdateProduct));
}

// A log that cannot be written costs the support case its facts, not the
// user the update: the failure is traced and start-up goes on.
void TGeneralMod::SaveDiagnosticLog()
{
    const QString path = platform::MapWindowsPath(diagnosticLogPath_);
    QString error;
    // A failed save leaves start-up running; only the trace records the error.
    if (!InstallationLog.SaveToFile(path, &error))
        DebugTrace("general_mod", __LINE__,
                   QStringLiteral("cannot write %1: %2").arg(diagnosticLogPath_, error));
}
