/*
 * Fetches one database's file list into an ini and walks the numbered names of an index section;
 * progress moves on only after a list has arrived.
 */
#include "products/database_list.h"

#include "connection/my_ini_file.h"
#include "connection/ruv_dm.h"
#include "connection/server_reply.h"
#include "products/aplikacja.h"
#include "products/progress_share.h"

bool FetchDatabaseList(TRuvDM &dm, TWebSource &source, const TMyIniFile &index, const QString &name, int position,
                       int count, TMyIniFile &list)
{
    TAplikacja::FillWebSource(source, index.GetSection(name));
    const FetchedReply fetched = FetchReply(dm, source.FileListURL);
    if (!fetched.ok)
        return false;
    list.LoadFromBytes(fetched.bytes);
    dm.ProgressKind = 0;
    dm.TotalPercent = ProgressShare(position, count);
    dm.PumpMessages();
    return true;
}

void ForEachListedName(const TMyIniFile::SectionBody &section,
                       const std::function<void(const QString &name, int position, int count)> &visit)
{
    // Example: keys "0", "1", "3" make a count of three, so keys 0 to 2 are read and "3" never is.
    const int lines = int(section.Lines().size());
    for (int i = 0; i < lines; ++i) {
        const QString name = TMyIniFile::ReadStringFromSection(&section, QString::number(i), {});
        if (!name.isEmpty())
            visit(name, i, lines);
    }
}
