/*
 * Reads one database package's record from a "base<number>" section of the server's database list,
 * checks its names, digests and size, and fetches the package and then its companion ini into a
 * download folder. ReadFromIni fills every field and then runs CheckBaseFields. Each download
 * entry point runs the same checks again through RefuseUnsafeBase before touching the disk, so
 * fields changed by the setters since reading are checked too. DownloadWithIni tries a ranged
 * resume, then one plain request, then the ini, and reports the package as downloaded only when
 * both parts came. The destructor removes both downloaded files once MarkInstalled was called.
 */
#include "connection/remote_base.h"

#include "connection/local_file_ops.h"
#include "connection/my_ini_file.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/safe_path.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <optional>

namespace {

// The ini reader takes no more; a larger file is no database's ini.
constexpr qint64 kMaxIniBytes = 1024 * 1024;

// An empty expected digest means the list gives none, so any computed value passes; otherwise the
// two hex texts must match without regard to case.
bool SameDigest(const QString &expected, const QString &computed)
{
    return expected.isEmpty() || expected.compare(computed, Qt::CaseInsensitive) == 0;
}

} // namespace

TRemoteBase::TRemoteBase() = default;

// Acts only on a package that was both downloaded and marked installed. The package file is spared
// when it is the installed file itself, and the ini is removed only while it still exists; each
// removal is confined by Discard to the folder LocalBase finds for the path.
TRemoteBase::~TRemoteBase()
{
    if (!downloaded_ || !installed_ || localPath_.isEmpty())
        return;
    if (localPath_ != installedPath_)
        Discard(localPath_, "Cleanup");
    if (!IniPath.isEmpty() && QFileInfo::exists(IniPath))
        Discard(IniPath, "Cleanup");
}

// The server fields are checked first, so the reason is the first check that fails. A blank ini
// name and an empty IniMD5 pass, because they mean no ini name and no digest check.
bool TRemoteBase::CheckBaseFields(QString *reason) const
{
    if (!CheckServerFields(reason))
        return false;
    QString why;
    if (!BaseIniName.trimmed().isEmpty() && !remotepaths::IsSafeName(BaseIniName.trimmed()))
        why = QStringLiteral("ini name '%1' is not a plain relative name").arg(BaseIniName);
    else if (!IniMD5.isEmpty() && !remotepaths::IsMd5Text(IniMD5))
        why = QStringLiteral("ini MD5 '%1' is not 32 hexadecimal digits").arg(IniMD5);
    // No package has fewer than no bytes; such a size would pass for a
    // package that is already complete.
    else if (OriginalSize < 0)
        why = QStringLiteral("package size %1 is negative").arg(OriginalSize);
    // The reason is written even when every check passes, as an empty text, so a caller's earlier
    // text is cleared.
    if (reason)
        *reason = why;
    return why.isEmpty();
}

// Returns true when the entry is refused, so callers can return at once; without RuvDM the entry
// is still refused, only unlogged.
bool TRemoteBase::RefuseUnsafeBase(const char *operation) const
{
    QString reason;
    if (CheckBaseFields(&reason))
        return false;
    if (RuvDM)
        RuvDM->Log(QStringLiteral("%1: refused server entry '%2': %3").arg(QLatin1String(operation), Name, reason));
    return true;
}

QString TRemoteBase::SourceOf(const TMyIniFile &reply)
{
    return reply.ReadString(QStringLiteral("WebSource"), QStringLiteral("URL"), QString());
}

bool TRemoteBase::ReadFromIni(int number, const TMyIniFile &reply)
{
    return ReadFromIni(number, reply, SourceOf(reply));
}

namespace {

// The keys of a package's section, read at once.
enum TBaseKey {
    kId, kDisplayName, kProgram, kDir, kName, kIniName, kTime, kOriginalSize, kMd5, kIniMd5, kMustExist,
    kRemoteName, kRemoteIniName, kRemoteDir, kOpis, kPakiet, kForce, kVersionFrom, kVersionTo, kBaseKeys
};

// In the order of TBaseKey.
const TMyIniFile::KeySet &BaseKeys()
{
    static const TMyIniFile::KeySet keys({
        QStringLiteral("ID"), QStringLiteral("DisplayName"), QStringLiteral("Program"), QStringLiteral("Dir"),
        QStringLiteral("Name"), QStringLiteral("IniName"), QStringLiteral("Time"), QStringLiteral("OriginalSize"),
        QStringLiteral("MD5"), QStringLiteral("IniMD5"), QStringLiteral("MustExist"), QStringLiteral("RemoteName"),
        QStringLiteral("RemoteIniName"), QStringLiteral("RemoteDir"), QStringLiteral("Opis"), QStringLiteral("Pakiet"),
        QStringLiteral("Force"), QStringLiteral("VersionFrom"), QStringLiteral("VersionTo")});
    return keys;
}

} // namespace

// Missing keys read as empty text or as their fallback: Program and OriginalSize 0, Pakiet true
// because its fallback is 1, and every other flag false.
bool TRemoteBase::ReadFromIni(int number, const TMyIniFile &reply, const QString &source)
{
    const QString section = QStringLiteral("base") + QString::number(number);
    // The section is found once and its lines read once for all its keys.
    std::array<std::optional<QString>, kBaseKeys> values;
    // values is indexed by TBaseKey, so the key list must keep the enum's length and order, or
    // each field would read its neighbour's key.
    Q_ASSERT(BaseKeys().size() == values.size());
    TMyIniFile::ReadValuesFromSection(reply.GetSection(section), BaseKeys(), values.data());
    auto text = [&](TBaseKey key) { return values[key].value_or(QString()); };
    auto integer = [&](TBaseKey key, int fallback) { return TMyIniFile::IntegerOf(values[key], fallback); };

    ID = integer(kId, 0);
    DisplayName = text(kDisplayName);
    Program = integer(kProgram, 0);
    ProgramFour = Program == 4;
    Dir = text(kDir);
    Name = text(kName);
    BaseIniName = text(kIniName);
    TimeText = text(kTime);
    OriginalSize = integer(kOriginalSize, 0);
    // Size starts equal to OriginalSize; Verify and VerifyOpen refuse a record whose nonzero
    // OriginalSize differs from Size.
    Size = OriginalSize;
    MD5 = text(kMd5);
    IniMD5 = text(kIniMd5);
    MustExist = integer(kMustExist, 0) != 0;
    // The source and the remote name are joined by plain concatenation with no separator added, so
    // any separator must already be part of the source.
    URL = source + text(kRemoteName);
    IniURL = source + text(kRemoteIniName);
    RemoteDir = text(kRemoteDir);
    Opis = text(kOpis);
    Pakiet = integer(kPakiet, 1) != 0;
    Force = integer(kForce, 0) != 0;
    ParseVersion(VersionFrom, text(kVersionFrom));
    const QString upper = text(kVersionTo);
    // An empty VersionTo means no upper bound; VersionTo then keeps its earlier value, and
    // IsApplicable ignores it.
    HasVersionTo = !upper.isEmpty();
    if (HasVersionTo)
        ParseVersion(VersionTo, upper);
    // Reading a record again clears the user's earlier selection: install choice 2 (nothing), no
    // category, and nothing pending.
    InstallChoice = 2;
    category_ = -1;
    installPending_ = false;
    downloadPending_ = false;

    QString reason;
    // The fields stay filled even when the record is refused; only the false return tells the
    // caller not to list it.
    if (CheckBaseFields(&reason))
        return true;
    if (RuvDM)
        RuvDM->Log(QStringLiteral("Database list: refused section '%1': %2").arg(section, reason));
    return false;
}

void TRemoteBase::SetInstallPending(bool pending)
{
    // Setting the flag leaves the earlier install choice in place; clearing it also resets the
    // choice.
    installPending_ = pending;
    if (!pending)
        InstallChoice = 2;
}

// With an empty Dir the name is returned untrimmed; otherwise the drive-less, checked folder is
// joined with the trimmed name, and an empty result means that Dir leaves its base.
QString TRemoteBase::GetIniPath() const
{
    if (Dir.isEmpty())
        return BaseIniName;
    const auto folder = RelativeFolder();
    if (!folder)
        return {};
    return folder->isEmpty() ? BaseIniName.trimmed() : *folder + QLatin1Char('/') + BaseIniName.trimmed();
}

// The ini path is resolved case-insensitively below the program folder and must be a regular file;
// a record failing its checks counts as absent.
bool TRemoteBase::IsRequiredFilePresent() const
{
    if (!MustExist)
        return true;
    if (!RuvDM || !CheckBaseFields(nullptr))
        return false;
    const auto path = platform::ResolveCaseInsensitive(RuvDM->ProgramFolder(), GetIniPath());
    return path && QFileInfo(*path).isFile();
}

// An all-default version never fits. Otherwise the version must pass IsVersionHigher against
// VersionFrom and, when an upper bound is given, IsVersionLower against VersionTo.
bool TRemoteBase::IsApplicable(const TFileVersion &version) const
{
    if (!IsRequiredFilePresent())
        return false;
    if (version == TFileVersion())
        return false;
    if (!IsVersionHigher(version, VersionFrom))
        return false;
    return !HasVersionTo || IsVersionLower(version, VersionTo);
}

bool TRemoteBase::AfterInstall()
{
    return true;
}

void TRemoteBase::DownloadWithIni(const QString &baseFolder)
{
    // Cleared first, so a refused or stopped attempt reads as not downloaded.
    downloaded_ = false;
    if (RefuseUnsafeBase("DownloadWithIni"))
        return;
    // The single request is tried only when the ranged resume failed and no stop was asked. The
    // ini is fetched even when the package failed, so a later attempt finds it already there.
    bool package = ResumeInChunks(baseFolder);
    if (!package && RuvDM && !RuvDM->StopRequested)
        package = DownloadDirect(baseFolder, false);
    if (RuvDM && !RuvDM->StopRequested)
        DownloadIni(baseFolder);
    downloaded_ = package && iniDownloaded_;
}

bool TRemoteBase::DownloadIni(const QString &baseFolder)
{
    iniDownloaded_ = false;
    if (!RuvDM || RefuseUnsafeBase("DownloadIni"))
        return false;
    const QString folder = remotepaths::MakeTargetFolder(*this, baseFolder);
    downloadBase_ = baseFolder;
    IniPath = folder + QLatin1Char('/') + BaseIniName.trimmed();

    // A non-empty copy that passes IsIniIntact is kept, and no request is made.
    if (localfile::SizeOf(IniPath) > 0) {
        iniDownloaded_ = IsIniIntact(IniPath);
        if (iniDownloaded_)
            return true;
    }
    remotepaths::RemoveOldCopy(baseFolder, IniPath);

    QFile file;
    // Opened with truncation, so nothing of an older copy survives into the new one.
    if (!OpenLocal(file, IniPath, true, "DownloadIni"))
        return false;
    // A failed request empties the file, so its partial content cannot pass the size test below.
    if (!RuvDM->GetFile(IniURL, &file, nullptr, false))
        file.resize(0);
    iniDownloaded_ = file.size() > 0;
    file.close();
    // A damaged ini is no download; the next attempt fetches it afresh.
    if (iniDownloaded_ && !IsIniIntact(IniPath)) {
        RuvDM->Log(QStringLiteral("Błąd pobierania pliku: %1").arg(IniPath));
        Discard(IniPath, "DownloadIni");
        iniDownloaded_ = false;
    }
    return iniDownloaded_ && valid_;
}

void TRemoteBase::PrepareInstall()
{
    // A download ending in ".mdb", in any case, is installed as a database and anything else as an
    // archive; exactly one of the two paths is set.
    const bool database = localPath_.endsWith(QStringLiteral(".mdb"), Qt::CaseInsensitive);
    InstallDatabasePath = database ? localPath_ : QString();
    InstallArchivePath = database ? QString() : localPath_;
    InstallIniPath = IniPath;
    InstallSize = OriginalSize;
}

bool TRemoteBase::IsIniDownloadedIn(const QString &folder, bool force)
{
    // With force false, an ini already known to be present answers without touching the disk.
    if (iniDownloaded_ && !force)
        return true;
    if (!RuvDM || !CheckBaseFields(nullptr))
        return false;
    const auto path = platform::ResolveCaseInsensitive(folder, GetIniPath());
    if (!path || !QFileInfo(*path).isFile())
        return false;
    // The read-only flag must clear and an exclusive open must succeed before the digest is read;
    // failing either counts as not downloaded.
    if (!localfile::ClearReadOnly(folder, *path) || !localfile::OpenExclusive(*path))
        return false;
    iniDownloaded_ = IsIniIntact(*path);
    return iniDownloaded_;
}

bool TRemoteBase::IsIniIntact(const QString &path) const
{
    const qint64 size = localfile::SizeOf(path);
    // A file of 0 bytes or over 1048576 bytes fails before any read, because the digest is
    // computed only after the size test passes.
    return RuvDM && size > 0 && size <= kMaxIniBytes && SameDigest(IniMD5, RuvDM->Md5OfFile(path, true));
}

bool TRemoteBase::IsIniDownloadedInAny(const std::vector<QString> &folders, bool force)
{
    // The first folder holding an intact ini wins; the rest are not checked.
    for (const QString &folder : folders) {
        if (IsIniDownloadedIn(folder, force))
            return true;
    }
    return false;
}

bool TRemoteBase::IsDownloadedInAny(const std::vector<QString> &folders, bool force)
{
    // Package and ini are each searched over all the folders, so they may be found in different
    // folders.
    return TRemoteFile::IsDownloadedInAny(folders, force) && IsIniDownloadedInAny(folders, force);
}
