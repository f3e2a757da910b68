// The second generation's update of its tile databases from the remote bases
// the update server names, with the report written beside each base.
#include "products/aplikacja2.h"

#include "connection/ruv_dm.h"
#include "platform/confined_save_file.h"
#include "platform/debug_trace.h"
#include "platform/safe_path.h"
#include "tiledb/tile_discovery.h"

#include <QFileInfo>

#include <cerrno>

namespace {

const QString kReportName = QStringLiteral("_Update.txt");

// An earlier report (or a link left at its name, moved as itself) is kept
// under the first free numbered name. Anything else at the name is no report
// of ours and stays where it is; the write then fails and says so.
void MoveEarlierReportAside(const platform::ConfinedFolder &base, const QString &folder)
{
    const QFileInfo report(folder + kReportName);
    if (!report.isSymLink() && !report.isFile())
        return;
    for (int n = 1;; ++n) {
        const QString aside = folder + QStringLiteral("_Update(%1).txt").arg(n);
        if (base.Rename(report.filePath(), aside, false))
            return;
        if (errno != EEXIST || base.MetLink())
            throw Exception(QStringLiteral("The earlier report could not be moved aside to %1: %2").arg(aside, base.Error()));
    }
}

// One line per collection and tile the update wrote, in UTF-8 with the line
// ends of the files' home system; written beside and renamed over the target,
// with no link followed below `productFolder` (or below the database's own
// folder when the database lies elsewhere).
void WriteReport(const QString &productFolder, const QString &databasePath, const TBaza::TUpdateInfo &info)
{
    const QString folder = QFileInfo(databasePath).absolutePath() + QLatin1Char('/');
    const platform::ConfinedFolder base(!productFolder.isEmpty() && platform::IsInside(productFolder, folder) ? productFolder : folder);
    MoveEarlierReportAside(base, folder);
    QByteArray text;
    for (const QString &name : info.Collections)
        text += (QStringLiteral("NC: ") + name + QStringLiteral("\r\n")).toUtf8();
    for (const QString &name : info.Tiles)
        text += (QStringLiteral("NT: ") + name + QStringLiteral("\r\n")).toUtf8();
    QString error;
    if (!platform::WriteConfined(base, folder + kReportName, text, &error))
        throw Exception(QStringLiteral("The report %1 could not be written: %2").arg(folder + kReportName, error));
}

} // namespace

void TAplikacja2::UpdateTileDatabases()
{
    if (!tileDatabases_)
        return;
    TDM &databases = *tileDatabases_;
    for (size_t i = 0; i < databases.Bases.size(); ++i) {
        TBaza &base = *databases.Bases[i];
        if (base.UpdatePending && !base.DbUri.isEmpty())
            UpdateTileDatabase(base, databases.BaseNames.value(qsizetype(i)));
    }
}

void TAplikacja2::UpdateTileDatabase(TBaza &base, const QString &name)
{
    TRuvDM *dm = RuvDM;
    // The stage is the overall progress, the rows of a table the current one.
    base.OnProgress = [dm](const QString &, int stage, int percent) {
        if (!dm)
            return;
        dm->TotalPercent = uint8_t(std::clamp(stage, 0, 100));
        dm->Percent = uint8_t(std::clamp(percent, 0, 100));
        dm->PumpMessages();
    };
    TBaza::TUpdateInfo info;
    const QString shownName = QStringLiteral("tile database ") + name;
    try {
        info = base.UpdateFromRemote();
    } catch (const std::exception &error) {
        base.CloseDB();
        const auto *known = dynamic_cast<const Exception *>(&error);
        ReportTileError(name, known ? known->Message() : QString::fromUtf8(error.what()));
        InPlaceUpdates.failed << shownName;
        return;
    }
    InPlaceUpdates.updated << shownName;
    // The rows are committed: whatever fails from here on is told as what it
    // is, and the update still counts.
    try {
        WriteReport(ProductFolder, base.Path, info);
    } catch (const Exception &error) {
        info.Warnings << error.Message();
    }
    for (const QString &warning : info.Warnings)
        LogTileWarning(name, warning);
    TileUpdates.push_back({name, base.GetDatabaseID(), int(info.Collections.size()), int(info.Tiles.size())});
}

void TAplikacja2::LogTileWarning(const QString &name, const QString &warning)
{
    DebugTrace("class_aplikacja", __LINE__, warning);
    if (RuvDM)
        RuvDM->Log(QStringLiteral("Tile database %1 updated, but: %2").arg(name, warning));
}

void TAplikacja2::ReportTileError(const QString &name, const QString &message)
{
    DebugTrace("class_aplikacja", __LINE__, message);
    if (!RuvDM)
        return;
    RuvDM->Log(QStringLiteral("Tile database update failed: %1: %2").arg(name, message));
    if (tileErrorShown_)
        return;
    tileErrorShown_ = true;
    if (RuvDM->Hooks().showMessage)
        RuvDM->Hooks().showMessage(message);
}
