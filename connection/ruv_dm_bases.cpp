#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "connection/server_reply.h"
#include "environment/translation.h"
#include "environment/url_table.h"
#include "platform/dos_datetime.h"

#include <algorithm>

namespace {

// The list's date of a package, "yyyy-mm-dd", in the packed file-date form;
// a text that is no such date counts as 2000-01-01, a date the packed form
// cannot hold as 0.
uint32_t PackedListDate(const QString &text)
{
    QDate date = QDate::fromString(text.trimmed(), QStringLiteral("yyyy-M-d"));
    if (!date.isValid())
        date = QDate(2000, 1, 1);
    return platform::DateTimeToFileDate(QDateTime(date, QTime(0, 0)));
}

} // namespace

TMyIniFile *TRuvDM::LoadBaseList()
{
    if (!BasesReply)
        BasesReply = std::make_unique<TMyIniFile>();
    const QString url = UrlBases + QStringLiteral("?lang=") + QString::number(TLUM ? TLUM->Language() : 0);
    const QString cache = GetBaseListCachePath();
    QByteArray reply = LoadCachedReply(cache);
    if (reply.isEmpty()) {
        FetchedReply fetched = FetchReply(*this, url);
        if (!fetched.ok)
            return BasesReply.get();
        reply = std::move(fetched.bytes);
    }
    BasesReply->LoadFromUtf8Bytes(reply);
    SaveCachedReply(*this, cache, reply);
    return BasesReply.get();
}

TMyIniFile *TRuvDM::LoadGeneralSettings()
{
    if (!IsOnline())
        return nullptr;
    if (!SettingsReply)
        SettingsReply = std::make_unique<TMyIniFile>();
    const FetchedReply fetched = FetchReply(*this, UrlGeneral);
    if (fetched.ok) {
        SettingsReply->LoadFromBytes(fetched.bytes);
        if (!fetched.bytes.isEmpty())
            SettingsLoaded = true;
    }
    return SettingsReply.get();
}

void TRuvDM::LoadRemoteBases()
{
    // Rebuilt on every call, so a second load lists each package once.
    RemoteBases.clear();
    if (!BasesReply || (setup_.hooks.skipBases && setup_.hooks.skipBases()))
        return;
    // Every listed package has a section of its own, so a count beyond the
    // reply's sections is no list the server meant.
    const int count = std::min(BasesReply->ReadInteger(QStringLiteral("info"), QStringLiteral("BaseCount"), 0),
                               BasesReply->SectionCount());
    const QString source = TRemoteBase::SourceOf(*BasesReply);
    for (int i = 0; i < count; ++i) {
        auto base = std::make_shared<TRemoteBase>();
        if (base->ReadFromIni(i, *BasesReply, source))
            RemoteBases.push_back(std::move(base));
    }
}

// Oldest first; packages of one date keep their order.
void TRuvDM::SortRemoteBasesByDate()
{
    std::vector<std::pair<uint32_t, std::shared_ptr<TRemoteBase>>> keyed;
    keyed.reserve(RemoteBases.size());
    for (auto &base : RemoteBases)
        keyed.emplace_back(PackedListDate(base->GetTimeText()), std::move(base));
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    for (size_t i = 0; i < keyed.size(); ++i)
        RemoteBases[i] = std::move(keyed[i].second);
}

// By UTF-16 code unit, so "Z" comes before "a"; equal names keep their order.
void TRuvDM::SortRemoteBasesByName()
{
    std::stable_sort(RemoteBases.begin(), RemoteBases.end(),
                     [](const auto &a, const auto &b) { return a->GetDisplayName() < b->GetDisplayName(); });
}
