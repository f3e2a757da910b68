#pragma once

#include <cstdint>

// The steps of one update run, in the numbering the design programs' support
// staff read in the trace ("step: 9").
enum class EUpdateStep : int32_t {
    DiscoverProducts = 0,
    CheckServer = 1,
    CheckFilesToInstall = 2,
    InstallFiles = 3,
    CheckBasesToInstall = 4,
    InstallBases = 5,
    CheckFilesToDownload = 6,
    CheckBasesToDownload = 7,
    CheckBases = 8,
    BuildFileTree = 9,
    BuildBaseTree = 10,
    CheckInstallers = 11,
    DownloadInstaller = 12,
    RunInstaller = 13,
    Idle = 14,
};

// Steps 0..13 have a done flag; Idle has none.
inline constexpr int kStepFlagCount = 14;

// Whether the main progress bar belongs on screen while `step` is current.
constexpr bool StepShowsProgressBar(EUpdateStep step)
{
    switch (step) {
    case EUpdateStep::CheckFilesToInstall:
    case EUpdateStep::InstallFiles:
    case EUpdateStep::InstallBases:
    case EUpdateStep::CheckFilesToDownload:
    case EUpdateStep::CheckBasesToDownload:
    case EUpdateStep::CheckBases:
    case EUpdateStep::DownloadInstaller:
    case EUpdateStep::RunInstaller:
        return true;
    default:
        return false;
    }
}
