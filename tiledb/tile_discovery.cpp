// TDM, the tile and grout databases of a product, one per database id; a database that fails
// while it is identified is left out (listed in Damaged) and the scan goes on.
#include "tiledb/tile_discovery.h"

#include "tiledb/db_paths.h"
#include "tiledb/sidecar_ini.h"

#include "environment/folder_text.h"
#include "platform/debug_trace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <set>

namespace {

using TPathSet = std::set<QString, TFileNameSort>;

// Cuts what FileExtension returns off the end of the file name, so "C:/x/Tiles.FDB" gives "Tiles".
QString BaseName(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    const QString extension = FileExtension(name);
    return name.left(name.size() - extension.size());
}

int ExtensionRank(const QString &path)
{
    // The listed extensions rank 0 to 4 in order, and any other extension ranks 5; a lower rank
    // sorts first.
    static const char *const ranked[] = {".fdb", ".mdb", ".ini", ".xdb", ".cdb"};
    const QString extension = FileExtension(path);
    int rank = 0;
    for (const char *candidate : ranked) {
        if (extension.compare(QLatin1String(candidate), Qt::CaseInsensitive) == 0)
            return rank;
        ++rank;
    }
    return rank;
}

// Letters A to Z without regard to case, every other character by its code.
int CompareAZ(const QString &a, const QString &b)
{
    // Only ASCII a to z are folded; other letters compare by code. When one name is a prefix of
    // the other, the shorter sorts first, so "AB" comes before "ABC".
    const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - u'a' + u'A') : c; };
    const qsizetype length = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < length; ++i) {
        const char16_t x = fold(a[i].unicode()), y = fold(b[i].unicode());
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

void AddMatches(TPathSet &paths, const QString &folder, const QString &pattern)
{
    // The set orders files by TFileNameSort. Two paths with the same base name and rank in
    // different folders are equivalent, so the one inserted first, from the earlier folder, is
    // kept.
    const QDir dir(folder);
    // Name filters ignore letter case: the files come from Windows.
    for (const QString &name : dir.entryList({pattern}, QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        paths.insert(dir.filePath(name));
}

int IdNumber(const QString &id)
{
    // An id that is not a number gives -1, so it matches any other base whose id also fails to
    // parse.
    bool ok = false;
    const int number = id.toInt(&ok);
    return ok ? number : -1;
}

QString DisplayName(const QString &name, const QString &date)
{
    return QStringLiteral("%1 (%2)").arg(name, date);
}

void TraceDiscovery(int line, const QString &text)
{
    DebugTrace("datamodule", line, text);
}

} // namespace

bool TFileNameSort::operator()(const QString &a, const QString &b) const
{
    const int byName = CompareAZ(BaseName(a), BaseName(b));
    if (byName != 0)
        return byName < 0;
    return ExtensionRank(a) < ExtensionRank(b);
}

TDM::TDM(std::shared_ptr<const TTileEngineFactory> engines) : engines_(std::move(engines))
{
    // Without an application instance, ProgramDir stays empty unless the caller sets it.
    if (QCoreApplication::instance())
        ProgramDir = QCoreApplication::applicationDirPath();
}

TDM::~TDM() = default;

QStringList TDM::TileFolders() const
{
    QStringList folders;
    // The fallback is used only when GetDBPaths reports 0.
    if (GetDBPaths(folders, kDbPathsTiles) == 0)
        folders = {WithTrailingDelimiter(ProgramDir) + QStringLiteral("plytki")};
    return folders;
}

int TDM::ScanDatabases()
{
    // Only the tile lists are reset. Grouts, GroutNames, Skipped and Damaged keep earlier entries,
    // and a rescanned grout whose id is already held goes to Skipped.
    Bases.clear();
    BaseNames.clear();
    const QStringList folders = TileFolders();
    TPathSet found;
    for (const QString &folder : folders) {
        // "*.?db" matches any three-letter extension ending in "db"; the second pattern adds the
        // .ini files.
        AddMatches(found, WithTrailingDelimiter(folder), QStringLiteral("*.?db"));
        AddMatches(found, WithTrailingDelimiter(folder), QStringLiteral("*.ini"));
    }
    // The set keeps the lowest rank of each name first; one file per name.
    QString lastName;
    bool first = true;
    for (const QString &path : found) {
        const QString name = BaseName(path);
        // Example: Tiles.fdb and Tiles.mdb are both found; the .fdb sorts first and is scanned,
        // and the .mdb is dropped without being listed in Skipped.
        if (!first && CompareAZ(name, lastName) == 0)
            continue;
        first = false;
        lastName = name;
        ScanTileBase(path);
    }
    TPathSet grouts;
    // Grout bases come only from the .fdb files in ProgramDir's "fugi" folder.
    AddMatches(grouts, WithTrailingDelimiter(ProgramDir) + QStringLiteral("fugi/"), QStringLiteral("*.fdb"));
    for (const QString &path : grouts)
        ScanGroutBase(path);
    return int(Bases.size());
}

void TDM::LeaveOut(const QString &path, const QString &message)
{
    TraceDiscovery(__LINE__, QStringLiteral("%1: %2").arg(path, message));
    Damaged << QStringLiteral("%1: %2").arg(path, message);
}

// A damaged database costs only its own place in the list.
void TDM::ScanTileBase(const QString &path)
{
    auto base = std::make_unique<TBaza>(engines_);
    TBaza::TDBInfo info;
    try {
        info = base->GetDBInfo(path);
        // A database with an empty id is dropped quietly, and is listed in neither Skipped nor
        // Damaged.
        if (info.Id.isEmpty())
            return;
        // FindBase asks each kept base for its info again on every call.
        if (FindBase(IdNumber(info.Id))) {
            Skipped << path;
            return;
        }
    } catch (const Exception &error) {
        LeaveOut(path, error.Message());
        return;
    }
    BaseNames << DisplayName(info.Name, info.Date);
    Bases.push_back(std::move(base));
}

void TDM::ScanGroutBase(const QString &path)
{
    std::unique_ptr<TdmFugi> grout = engines_->CreateGrout(path);
    TdmFugi::TDBInfo info;
    try {
        info = grout->GetDBInfo();
        if (info.Id.isEmpty())
            return;
        if (FindGroutBase(IdNumber(info.Id))) {
            Skipped << path;
            return;
        }
    } catch (const Exception &error) {
        LeaveOut(path, error.Message());
        return;
    }
    GroutNames << DisplayName(info.Name, info.Date);
    // When several grout bases report User, the last one scanned wins.
    if (info.User)
        UserGrout = grout.get();
    Grouts.push_back(std::move(grout));
}

TBaza *TDM::FindBase(int id)
{
    // The loop runs to the end so that the last matching base is returned.
    TBaza *found = nullptr;
    for (const auto &base : Bases) {
        if (IdNumber(base->GetDBInfo().Id) == id)
            found = base.get();
    }
    return found;
}

TdmFugi *TDM::FindGroutBase(int id)
{
    for (const auto &grout : Grouts) {
        if (IdNumber(grout->GetDBInfo().Id) == id)
            return grout.get();
    }
    return nullptr;
}
