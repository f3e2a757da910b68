/*
 * Checks a kitchen product for appliance database updates. CheckApplianceUpdates clears
 * DatabaseGroups and runs the program-file check. Then, when an index reply with a
 * "zorvvantor_agd" section exists, ApplianceCheck walks each database named there. For each one it
 * resolves the database's folder below AGD, fetches that database's own file list, and reads every
 * listed file's URL, folder, date and size. It keeps the files the local database says need
 * updating; a database with at least one such file becomes a group.
 */
#include "products/appliance_bases.h"

#include "connection/remote_file.h"
#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/dos_datetime.h"
#include "platform/safe_path.h"
#include "platform/tdatetime.h"
#include "products/aplikacja.h"
#include "products/kitchen_products.h"
#include "products/database_list.h"
#include "products/progress_share.h"

namespace {

const QString kApplianceFolder = QStringLiteral("AGD");

// One file of a database's list; false (with a log line) when its folder or
// name would leave the appliance folder.
bool ReadListedFile(TRuvDM &dm, const TMyIniFile::SectionBody *body, const QString &applianceFolder,
                    const QString &urlPrefix, TRemoteFile &file)
{
    // Reads a key of the listed file's section, empty when the key is absent.
    const auto text = [body](const char *key) {
        return TMyIniFile::ReadStringFromSection(body, QString::fromLatin1(key), {});
    };
    // The file's URL is the source's URL prefix followed by its "fid".
    file.URL = urlPrefix + text("fid");
    file.Name = text("name");
    const QString dir = text("dir");
    // A "dir" that JoinUnder refuses, or a name IsSafeName rejects, drops the file with a log
    // line, and the caller leaves it out.
    const auto folder = platform::JoinUnder(applianceFolder, dir);
    if (!folder || !remotepaths::IsSafeName(file.Name)) {
        dm.Log(QStringLiteral("Appliance list: refused file '%1' in '%2'").arg(file.Name, dir));
        return false;
    }
    file.Dir = *folder;
    // A missing date falls back to TDateTime 0 before being packed into the file-date form.
    file.Time = int32_t(platform::DateTimeToFileDate(
        TMyIniFile::ReadDateTimeFromSection(body, QStringLiteral("date"), platform::FromTDateTime(0))));
    // A missing size reads as 0.
    file.Size = TMyIniFile::ReadIntegerFromSection(body, QStringLiteral("size"), 0);
    return true;
}

class ApplianceCheck {
public:
    ApplianceCheck(TRuvDM &dm, TAplikacja &product, bool pumpPerFile)
        : dm_(dm), product_(product), pumpPerFile_(pumpPerFile),
          applianceFolder_(product.ProductFolder + kApplianceFolder)
    {
    }

    void Run(const TMyIniFile &index, const TMyIniFile::SectionBody &databases)
    {
        ForEachListedName(databases, [&](const QString &name, int position, int count) {
            CheckDatabase(index, name, position, count);
        });
    }

private:
    void CheckDatabase(const TMyIniFile &index, const QString &name, int position, int count)
    {
        // An unsafe name is refused before any path is built. Otherwise the folder is matched
        // under ProductFolder ignoring letter case, and no match refuses the name too.
        const auto folder = remotepaths::IsSafeName(name)
            ? platform::ResolveCaseInsensitive(product_.ProductFolder, kApplianceFolder + u'/' + name)
            : std::nullopt;
        if (!folder) {
            dm_.Log(QStringLiteral("Appliance list: refused database '%1'").arg(name));
            return;
        }
        // The group starts from the resolved folder and the database's name; UpdateFiles is filled
        // below.
        Quillon::TRBazaDanych database(*folder, QString());
        database.Baza = name;
        TMyIniFile list;
        // A database whose list cannot be fetched gets no group, and the walk goes on with the
        // next name.
        if (!FetchDatabaseList(dm_, source_, index, name, position, count, list))
            return;
        const int sections = list.SectionCount();
        for (int j = 0; j < sections; ++j) {
            dm_.Percent = ProgressShare(j, sections);
            if (pumpPerFile_)
                dm_.PumpMessages();
            TRemoteFile file;
            // A file is collected only when it reads cleanly and the local database reports it as
            // needing an update.
            if (ReadListedFile(dm_, list.SectionAt(j), applianceFolder_, source_.URL, file)
                && database.NeedsUpdate(file, kTolerance))
                database.UpdateFiles.push_back(file);
        }
        if (!database.UpdateFiles.empty())
            product_.DatabaseGroups.push_back(database);
    }

    // Added to the local file's packed date-time, not to its seconds.
    static constexpr int32_t kTolerance = 43200;

    TRuvDM &dm_;
    TAplikacja &product_;
    bool pumpPerFile_;
    QString applianceFolder_;
    TWebSource source_;
};

} // namespace

bool CheckApplianceUpdates(TAplikacja &product, bool pumpPerFile)
{
    // Cleared first, so a repeated check keeps no groups from an earlier run.
    product.DatabaseGroups.clear();
    const bool result = product.CheckFileList(product.SectionName);
    // Without RuvDM or its index reply, only the program files' result counts.
    if (!RuvDM || !RuvDM->IndexReply)
        return result;
    const TMyIniFile &index = *RuvDM->IndexReply;
    const TMyIniFile::SectionBody *databases = index.GetSection(QStringLiteral("zorvvantor_agd"));
    if (!databases)
        return result;
    ApplianceCheck(*RuvDM, product, pumpPerFile).Run(index, *databases);
    // True when either the program files or the appliance databases found something.
    return result || !product.DatabaseGroups.empty();
}

bool TZorvVantor::CheckForUpdates()
{
    return CheckApplianceUpdates(*this, true);
}

bool TZorvVantor6::CheckForUpdates()
{
    return CheckApplianceUpdates(*this, false);
}
