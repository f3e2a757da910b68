/*
 * Tests how the connection module fetches, caches and reads the database list and the general
 * settings, through a fixture that serves replies from the test server and can fill RemoteBases
 * directly. The list is fetched from /update6-bazy.php with the user's language, kept as a
 * scrambled cache file and reread from that file after a restart. A failed fetch keeps the list
 * already in memory. LoadRemoteBases turns the list held in BasesReply into one record per listed
 * section, and both sort methods are checked to keep equal keys in list order.
 */
#include "connection/remote_base.h"
#include "environment/translation.h"
#include "tests/connection/server_offer_fixture.h"
#include "tests/support/confined_changes.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

using testserver::Fault;
using testserver::Reply;
using testsupport::ReadFile;

namespace conntest {
namespace {

// The list as the script sends it: section names in ASCII, bodies in UTF-8.
const QByteArray kList = QStringLiteral("[info]\r\nBaseCount=2\r\n"
                                        "[WebSource]\r\nURL=http://files.test/\r\n"
                                        "[base0]\r\nDisplayName=Płytki łazienkowe\r\nName=lazienka.7z\r\nTime=2020-03-01\r\n"
                                        "[base1]\r\nDisplayName=Żółte ściany\r\nName=sciany.7z\r\nTime=2019-03-01\r\n")
                             .toUtf8();

class BaseListTest : public ServerOfferFixture {
protected:
    QStringList Names() const
    {
        QStringList names;
        for (const auto &base : dm_->RemoteBases)
            names.append(base->GetDisplayName());
        return names;
    }

    // Replaces RemoteBases with one record per pair, in the given order, so the sort tests start
    // from a known list.
    void SetBases(const std::vector<std::pair<QString, QString>> &namesAndDates)
    {
        dm_->RemoteBases.clear();
        for (const auto &[name, date] : namesAndDates) {
            auto base = std::make_shared<TRemoteBase>();
            base->SetDisplayName(name);
            base->SetTimeText(date);
            dm_->RemoteBases.push_back(base);
        }
    }

    void ServeList(const QByteArray &list)
    {
        server_.Serve("/update6-bazy.php", Reply::Text(list.toStdString()));
    }
};

TEST_F(BaseListTest, RequestedInTheUsersLanguageParsedAsUtf8AndCached)
{
    ServeList(kList);
    TMyIniFile *list = dm_->LoadBaseList();
    ASSERT_NE(list, nullptr);
    const auto requests = server_.RequestsTo("/update6-bazy.php");
    ASSERT_EQ(requests.size(), 1u);
    // The whole query is the translation's language number and nothing else.
    EXPECT_EQ(requests[0].query, "lang=" + std::to_string(TLUM->Language()));
    EXPECT_EQ(list->ReadString(QStringLiteral("base1"), QStringLiteral("DisplayName"), {}),
              QStringLiteral("Żółte ściany"));
    // The cache holds the list changed by a key that XorKey can find, not the plain bytes.
    EXPECT_TRUE(XorKey(kList, ReadFile(dm_->GetBaseListCachePath())).has_value());

    // Every call reads the list again, from the cache while it is there.
    Restart();
    list = dm_->LoadBaseList();
    // Still one request, so the reread after the restart came from the cache.
    EXPECT_EQ(RequestsTo("/update6-bazy.php"), 1u);
    EXPECT_EQ(list->ReadString(QStringLiteral("base0"), QStringLiteral("DisplayName"), {}),
              QStringLiteral("Płytki łazienkowe"));
}

TEST_F(BaseListTest, FailedFetchKeepsTheEarlierListAndNoCache)
{
    ServeList(kList);
    dm_->LoadBaseList();
    // With the cache gone, the failed fetch has nothing on disk to fall back on.
    ASSERT_TRUE(testsupport::Remove(dm_->GetBaseListCachePath()));
    server_.Fail("/update6-bazy.php", Fault::ResetInBody(30), 1, 0);
    TMyIniFile *list = dm_->LoadBaseList();
    // The count of 2 comes from the list loaded before the failure.
    EXPECT_EQ(list->ReadInteger(QStringLiteral("info"), QStringLiteral("BaseCount"), -1), 2);
    EXPECT_FALSE(QFileInfo::exists(dm_->GetBaseListCachePath()));
}

TEST_F(BaseListTest, NoDecodeKeepsThePlainCopy)
{
    ServeList(kList);
    dm_->Hooks().noDecode = [] { return true; };
    dm_->LoadBaseList();
    EXPECT_FALSE(QFileInfo::exists(dm_->GetBaseListCachePath()));
    EXPECT_EQ(ReadFile(dm_->GetBaseListCachePath() + QStringLiteral("_de")), kList);
}

TEST_F(BaseListTest, GeneralSettingsOnlineOnlyAndNeverCached)
{
    server_.Serve("/update7-general.php", Reply::Text("[general]\r\nQuillonUrl=http://x.test/q.exe\r\n"));
    online_->online = false;
    dm_->CheckOnlineState();
    // While offline the call returns nothing and sends no request.
    EXPECT_EQ(dm_->LoadGeneralSettings(), nullptr);
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_FALSE(dm_->SettingsLoaded);

    online_->online = true;
    dm_->CheckOnlineState();
    server_.Fail("/update7-general.php", Fault::Status(500));
    // A failed fetch while online still returns a settings object, but SettingsLoaded stays false
    // so the next call asks again.
    ASSERT_NE(dm_->LoadGeneralSettings(), nullptr);
    EXPECT_FALSE(dm_->SettingsLoaded);

    TMyIniFile *settings = dm_->LoadGeneralSettings();
    EXPECT_TRUE(dm_->SettingsLoaded);
    EXPECT_EQ(settings->ReadString(QStringLiteral("general"), QStringLiteral("QuillonUrl"), {}),
              QStringLiteral("http://x.test/q.exe"));
    // The settings leave no cache file with "log" in its name.
    EXPECT_TRUE(QDir(dm_->CacheFolder).entryList(QDir::Files).filter(QStringLiteral("log")).isEmpty());
}

TEST_F(BaseListTest, RemoteBasesOnePerListedSectionRebuiltOnEveryCall)
{
    // A BaseCount far above the two sections present still yields only those two, and a missing or
    // zero count yields none.
    const struct {
        const char *name;
        QByteArray list;
        bool skip;
        int expected;
    } cases[] = {
        {"listed", kList, false, 2},
        {"count missing", QByteArray(kList).replace("BaseCount=2", "Other=2"), false, 0},
        {"count zero", QByteArray(kList).replace("BaseCount=2", "BaseCount=0"), false, 0},
        {"count beyond the sections", QByteArray(kList).replace("BaseCount=2", "BaseCount=2147483647"), false, 2},
        {"skip databases", kList, true, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        dm_->BasesReply->LoadFromUtf8Bytes(c.list);
        dm_->Hooks().skipBases = [&c] { return c.skip; };
        // Called twice: if a call appended instead of rebuilding, the second call would double the
        // records.
        dm_->LoadRemoteBases();
        dm_->LoadRemoteBases();
        EXPECT_EQ(int(dm_->RemoteBases.size()), c.expected);
    }
    // LoadRemoteBases reads only BasesReply and never contacts the server.
    EXPECT_EQ(server_.RequestCount(), 0u);
}

TEST_F(BaseListTest, RemoteBasesReadTheirSections)
{
    dm_->BasesReply->LoadFromUtf8Bytes(kList);
    dm_->LoadRemoteBases();
    EXPECT_EQ(Names(), (QStringList {QStringLiteral("Płytki łazienkowe"), QStringLiteral("Żółte ściany")}));
}

TEST_F(BaseListTest, SortByDateOldestFirstEqualDatesInListOrder)
{
    SetBases({{"c", "2020-01-02"},
              {"a1", "2020-01-01"},
              {"empty", ""},
              {"a2", "2020-01-01"},
              {"garbage", "1.1.2019"},
              {"early", "1970-06-01"},
              {"short", "2000-1-2"}});
    dm_->SortRemoteBasesByDate();
    // Equal dates keep list order (a1 before a2). The empty, dotted and unpadded dates sort
    // together, in list order, after 1970-06-01 and before 2020-01-01.
    EXPECT_EQ(Names(), (QStringList {"early", "empty", "garbage", "short", "a1", "a2", "c"}));
}

TEST_F(BaseListTest, SortByNameByCodeUnitEqualNamesInListOrder)
{
    SetBases({{"b", "1"}, {"a", "first"}, {"Z", ""}, {"a", "second"}, {"Ł", ""}, {"B", ""}});
    dm_->SortRemoteBasesByName();
    QStringList order;
    for (const auto &base : dm_->RemoteBases)
        order.append(base->GetDisplayName() + base->GetTimeText());
    // Code-unit order puts capitals before lowercase letters and Ł after all ASCII. The appended
    // time texts show that the two "a" records kept their list order.
    EXPECT_EQ(order, (QStringList {"B", "Z", "afirst", "asecond", "b1", "Ł"}));
}

} // namespace
} // namespace conntest
