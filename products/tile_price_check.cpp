// The first tile product's check of its producers' price databases against
// the server's tile lists.
#include "products/tile_products.h"

#include "connection/remote_file_paths.h"
#include "connection/ruv_dm.h"
#include "platform/dos_datetime.h"
#include "platform/safe_path.h"
#include "products/product_file.h"
#include "products/database_list.h"
#include "products/progress_share.h"

namespace {

const QString kProducerSection = QStringLiteral("zorvlumio_plytki");

class TilePriceCheck {
public:
    TilePriceCheck(TRuvDM &dm, TZorvLumio &product) : dm_(dm), product_(product) {}

    void Run(const TMyIniFile &index, const TMyIniFile::SectionBody &producers)
    {
        ForEachListedName(producers, [&](const QString &name, int position, int count) {
            CheckProducer(index, name, position, count);
        });
    }

private:
    QString PriceFolder() const
    {
        const auto found = platform::ResolveCaseInsensitive(product_.ProductFolder, QStringLiteral("plytki"));
        return found ? *found + u'/' : product_.ProductFolder + QStringLiteral("plytki/");
    }

    void ShowMessage(const QString &text)
    {
        if (dm_.Hooks().showMessage)
            dm_.Hooks().showMessage(text);
        else
            dm_.Log(text);
    }

    // The producer's name becomes a file name and a folder name.
    void CheckProducer(const TMyIniFile &index, const QString &name, int position, int count)
    {
        if (!remotepaths::IsSafeName(name)) {
            dm_.Log(QStringLiteral("Tile price lists: refused producer '%1'").arg(name));
            return;
        }
        const QString folder = PriceFolder();
        dm_.ProgressKind = 0;
        const QString iniName = QStringLiteral("plytki_") + name + QStringLiteral(".ini");
        const QString found = products::ExistingFile(folder, iniName);
        std::optional<TRLumioBazaDanych> database;
        try {
            database.emplace(folder, found.isEmpty() ? folder + iniName : found);
        } catch (const EConvertError &error) {
            LeaveOut(name, error);
            return;
        } catch (const Exception &error) {
            ShowMessage(error.Message());
            return;
        }
        database->Baza = name;
        TMyIniFile list;
        if (!FetchDatabaseList(dm_, source_, index, name, position, count, list))
            return;
        try {
            CompareTiles(*database, name, list);
        } catch (const EConvertError &error) {
            LeaveOut(name, error);
            return;
        }
        if (!database->RemoteTiles.empty())
            product_.TilePriceDatabases.push_back(*std::move(database));
    }

    // One date that no reader takes leaves out its producer, not the check.
    void LeaveOut(const QString &name, const EConvertError &error)
    {
        dm_.Log(QStringLiteral("Tile price lists: producer '%1' left out: %2").arg(name, error.Message()));
    }

    void CompareTiles(TRLumioBazaDanych &database, const QString &name, const TMyIniFile &list)
    {
        const int sections = list.SectionCount();
        for (int j = 0; j < sections; ++j) {
            dm_.Percent = ProgressShare(j, sections);
            dm_.PumpMessages();
            const TMyIniFile::SectionBody *section = list.SectionAt(j);
            tile_.ReadFromStrings(section);
            FillPictureRecord(name, section);
            if (database.NeedsUpdate(tile_))
                database.RemoteTiles.push_back(tile_);
        }
    }

    void FillPictureRecord(const QString &producer, const TMyIniFile::SectionBody *section)
    {
        TRemoteFile &file = tile_.RemoteFile;
        const QString id = QString::number(tile_.ID);
        file.URL = source_.URL + id;
        file.Name = id;
        file.Dir = product_.ProductFolder + QStringLiteral("TEMP/") + producer;
        file.Time = int32_t(platform::DateTimeToFileDate(platform::FromTDateTime(tile_.datamod)));
        file.Size = TMyIniFile::ReadIntegerFromSection(section, QStringLiteral("FileSize"), 0);
    }

    TRuvDM &dm_;
    TZorvLumio &product_;
    TWebSource source_;
    // One record reused for every tile, as its fields the list does not set
    // keep their first values.
    TRKafel tile_;
};

} // namespace

// The price lists are compared once per run, as the program files are: the
// step machine and the windows ask again and again, and each further check
// would open every price database, fetch every list and show the boxes
// again.
bool TZorvLumio::CheckForUpdates()
{
    const bool result = CheckFileList(SectionName);
    if (!RuvDM || !RuvDM->IndexReply)
        return result;
    if (!pricesChecked_) {
        const TMyIniFile &index = *RuvDM->IndexReply;
        if (const TMyIniFile::SectionBody *producers = index.GetSection(kProducerSection)) {
            TilePriceDatabases.clear();
            TilePriceCheck(*RuvDM, *this).Run(index, *producers);
        }
        pricesChecked_ = true;
    }
    return result || !TilePriceDatabases.empty();
}

int TZorvLumio::GetUpdateCount()
{
    int count = TAplikacja::GetUpdateCount();
    for (const TRLumioBazaDanych &database : TilePriceDatabases)
        count += int(database.RemoteTiles.size());
    return count;
}
