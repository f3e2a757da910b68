/*
 * Tests how the download manager writes, reads and removes the registry record of chosen bases,
 * posts the chosen bases to saveBases.php, and sets the last update value at exit. The fixture
 * swaps UrlSaveBases for Url("saveBases.php"), whose requests server_ records, and restores it in
 * TearDown. Bases are added through AddBase, and the record key is handled through Key,
 * WriteEntries and Values. Each entry pairs BasesForAppN, a program folder, with BasesToInstallN,
 * its text, and AppNumber holds the entry count.
 */
#include "connection/remote_base.h"
#include "connection/ruv_dm.h"
#include "environment/url_table.h"
#include "platform/registry.h"
#include "platform/ansi_codepage.h"
#include "environment/my_setup.h"
#include "products/interiors_product.h"
#include "tests/install/download_manager_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace installtest {
namespace {

using Chosen = std::vector<std::pair<int32_t, int32_t>>;

class PendingBasesTest : public DownloadManagerFixture {
protected:
    void SetUp() override
    {
        // ClientId C1 lets SaveBasesToInstall send a report; the test for the missing identifier
        // overrides it.
        DownloadManagerFixture::SetUp();
        oldSaveBases_ = UrlSaveBases;
        UrlSaveBases = Url("saveBases.php");
        dm_->ClientId = QStringLiteral("C1");
    }
    void TearDown() override
    {
        // Restores the global before the base TearDown, so later tests see the earlier address.
        UrlSaveBases = oldSaveBases_;
        DownloadManagerFixture::TearDown();
    }

    // Every base gets the time text 2024-05-06, which is the value sent for each name in the
    // report.
    TRemoteBase &AddBase(int32_t id, int32_t choice, const QString &name = QStringLiteral("base"))
    {
        auto base = std::make_shared<TRemoteBase>();
        base->ID = id;
        base->InstallChoice = choice;
        base->SetDisplayName(name);
        base->SetTimeText(QStringLiteral("2024-05-06"));
        dm_->RemoteBases.push_back(base);
        return *base;
    }

    // Opens the record key and creates it if absent. This uses EXPECT_TRUE because ASSERT macros
    // only work in functions returning void.
    static TRegistry Key()
    {
        TRegistry reg(HKEY_CURRENT_USER);
        EXPECT_TRUE(reg.OpenKey(QLatin1Char('\\') + kBasesInstallKey, true));
        return reg;
    }

    // Writes entries 0 to n-1 and sets AppNumber to n. Values with higher numbers left from
    // earlier writes are not deleted.
    static void WriteEntries(const std::vector<std::pair<QString, QString>> &folderAndBases)
    {
        TRegistry reg = Key();
        for (std::size_t i = 0; i < folderAndBases.size(); ++i) {
            reg.WriteString(QStringLiteral("BasesForApp%1").arg(i), folderAndBases[i].first);
            reg.WriteString(QStringLiteral("BasesToInstall%1").arg(i), folderAndBases[i].second);
        }
        reg.WriteInteger(QStringLiteral("AppNumber"), int(folderAndBases.size()));
    }

    // Reads AppNumber as an integer and every other value as a string. Sorting makes the
    // comparisons independent of the order in which the registry lists names.
    static QStringList Values()
    {
        TRegistry reg = Key();
        QStringList values;
        for (const QString &name : reg.GetValueNames()) {
            if (name == QStringLiteral("AppNumber"))
                values.append(name + QLatin1Char('=') + QString::number(reg.ReadInteger(name)));
            else
                values.append(name + QLatin1Char('=') + reg.ReadString(name));
        }
        values.sort();
        return values;
    }

    QString oldSaveBases_;
};

TEST_F(PendingBasesTest, ChoiceRecordedWithATrailingDotAndReadBack)
{
    AddBase(12, 1);
    AddBase(15, 0);
    // Choice 1 is written with a and choice 0 with r, joined by dots: 12a.15r.
    EXPECT_EQ(manager_->BuildBasesToInstallText(), QStringLiteral("12a.15r"));
    dm_->RemoteBases.back()->InstallChoice = 2;
    manager_->SaveBasesToInstall();
    // With base 15 at choice 2 it is left out, but the dot after 12a stays.
    EXPECT_EQ(manager_->LoadBasesToInstall(), QStringLiteral("12a."));
    EXPECT_EQ(TDownloadManager::ParseBasesToInstall(QStringLiteral("12a.")), Chosen({{12, 1}}));
    // Parsing skips pieces it cannot read, such as x, takes a bare number such as 7 as choice 0,
    // and returns the pairs in the reverse of their order in the text.
    EXPECT_EQ(TDownloadManager::ParseBasesToInstall(QStringLiteral("12a.15r.x.7")), Chosen({{7, 0}, {15, 0}, {12, 1}}));
    EXPECT_EQ(Values(), QStringList({QStringLiteral("AppNumber=1"),
                                     QStringLiteral("BasesForApp0=") + TDownloadManager::GetExeDir(),
                                     QStringLiteral("BasesToInstall0=12a.")}));
}

// Written as a new entry after another program's, rewritten in place later,
// removed with the other entry moved down; removing again changes nothing.
TEST_F(PendingBasesTest, RecordWrittenRewrittenAndRemoved)
{
    const QString other = QStringLiteral("/opt/other/");
    WriteEntries({{other, QStringLiteral("3r")}});
    AddBase(12, 1);
    // The first save appends an entry after the other program's as index 1 and raises AppNumber to
    // 2. The second save, at choice 0, rewrites that same entry to 12r instead of adding a third.
    manager_->SaveBasesToInstall();
    dm_->RemoteBases.back()->InstallChoice = 0;
    manager_->SaveBasesToInstall();
    const QString own = TDownloadManager::GetExeDir();
    EXPECT_EQ(Values(), QStringList({QStringLiteral("AppNumber=2"), QStringLiteral("BasesForApp0=") + other,
                                     QStringLiteral("BasesForApp1=") + own, QStringLiteral("BasesToInstall0=3r"),
                                     QStringLiteral("BasesToInstall1=12r")}));

    // Now the own entry is first; removing it moves the other entry down to index 0 and AppNumber
    // drops to 1.
    WriteEntries({{own, QStringLiteral("12r")}, {other, QStringLiteral("3r")}});
    manager_->RemoveBasesToInstall();
    const QStringList remaining = {QStringLiteral("AppNumber=1"), QStringLiteral("BasesForApp0=") + other,
                                   QStringLiteral("BasesToInstall0=3r")};
    EXPECT_EQ(Values(), remaining);
    EXPECT_TRUE(manager_->LoadBasesToInstall().isEmpty());
    // A second removal finds no own entry and leaves the values untouched.
    manager_->RemoveBasesToInstall();
    EXPECT_EQ(Values(), remaining);
}

TEST_F(PendingBasesTest, ADamagedRecordHoldsNothingAndIsLogged)
{
    const QString own = TDownloadManager::GetExeDir();
    // Each case damages the record in a different way: AppNumber as text, far past the stored
    // entries, or negative, or an entry stored as an integer. Each must give an empty record and
    // at least one new program log line.
    const struct {
        const char *name;
        std::function<void(TRegistry &)> damage;
    } cases[] = {
        {"count is text", [](TRegistry &reg) { reg.WriteString(QStringLiteral("AppNumber"), QStringLiteral("x")); }},
        {"count beyond the values", [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("AppNumber"), 1000000); }},
        {"negative count", [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("AppNumber"), -1); }},
        {"entry is a number", [](TRegistry &reg) { reg.WriteInteger(QStringLiteral("BasesToInstall0"), 5); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Writing the good record first keeps one case's damage from carrying into the next.
        WriteEntries({{own, QStringLiteral("12r")}});
        TRegistry reg = Key();
        c.damage(reg);
        const qsizetype logged = dm_->ProgramLogLines().size();
        EXPECT_TRUE(manager_->LoadBasesToInstall().isEmpty());
        EXPECT_GT(dm_->ProgramLogLines().size(), logged);
    }
}

// The store that holds the record cannot be read: nothing is pending, and
// the program log says why.
TEST_F(PendingBasesTest, AnUnreadableStoreOfTheRecordHoldsNothingAndIsLogged)
{
    const QString own = TDownloadManager::GetExeDir();
    // The file that platform::RegistryFilePath gives for HKEY_CURRENT_USER.
    const QString store = platform::RegistryFilePath(HKEY_CURRENT_USER);
    // The store is replaced by a fifo, a link to a device, a folder, a sparse file of 3 << 30
    // bytes, or content that cannot be parsed.
    const struct {
        const char *name;
        std::function<void()> damage;
    } cases[] = {
        {"fifo", [&] { testsupport::MakeStandIn(store, testsupport::StandIn::Fifo); }},
        {"link to a device", [&] { testsupport::MakeStandIn(store, testsupport::StandIn::LinkToDevZero); }},
        {"folder", [&] { testsupport::MakeStandIn(store, testsupport::StandIn::Folder); }},
        {"3 GB", [&] { testsupport::MakeSparseFile(store, qint64(3) << 30); }},
        {"garbage", [&] { testsupport::WriteFile(store, QByteArray("\x01\x02 not a registry file\n[")); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        WriteEntries({{own, QStringLiteral("12r")}});
        // Proves the record was readable before the damage, so the empty result below comes from
        // the damage alone.
        ASSERT_EQ(manager_->LoadBasesToInstall(), QStringLiteral("12r"));
        ASSERT_TRUE(testsupport::Remove(store));
        c.damage();
        const qsizetype logged = dm_->ProgramLogLines().size();
        EXPECT_TRUE(manager_->LoadBasesToInstall().isEmpty());
        ASSERT_GT(dm_->ProgramLogLines().size(), logged);
        // The last log line must name the store's path.
        EXPECT_TRUE(dm_->ProgramLogLines().last().contains(store)) << dm_->ProgramLogLines().last().toStdString();
        testsupport::Remove(store);
    }
}

TEST_F(PendingBasesTest, ReportBodyEncodedAfterTheLetterRules)
{
    // The expected body shows A&B sent as AAB, this word sent as Zolte, the apostrophe doubled and
    // encoded as %27%27, spaces as %20 and = as %3D. Base 13 at choice 2 is not reported, while
    // base 14 at choice 0 is.
    const QString polish = platform::FromAnsi(QStringLiteral(u"Żółte").toUtf8());
    AddBase(12, 1, QStringLiteral("A&B ") + polish + QStringLiteral(" O'Neil=1"));
    AddBase(13, 2, QStringLiteral("left"));
    AddBase(14, 0, QStringLiteral("Kafle"));
    dm_->ClientId = QStringLiteral("C1&x=y");
    manager_->SaveBasesToInstall();
    const auto posts = server_.RequestsTo("/saveBases.php");
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].method, "POST");
    EXPECT_EQ(posts[0].body, "ucid=C1%26x%3Dy&bases[AAB%20Zolte%20O%27%27Neil%3D1]=2024-05-06&bases[Kafle]=2024-05-06");
    // ucid is percent-encoded, so C1&x=y stays a single field and no x parameter appears.
    EXPECT_EQ(posts[0].FormParam("ucid"), "C1&x=y");
    EXPECT_FALSE(posts[0].FormParam("x").has_value());
}

TEST_F(PendingBasesTest, NoReportWithoutAClientIdentifier)
{
    AddBase(12, 1);
    // Neither an empty ClientId nor XXXXX sends a report, yet the record is still saved each time.
    for (const QString &id : {QString(), QStringLiteral("XXXXX")}) {
        dm_->ClientId = id;
        manager_->SaveBasesToInstall();
        EXPECT_EQ(manager_->LoadBasesToInstall(), QStringLiteral("12a"));
    }
    EXPECT_EQ(server_.RequestsTo("/saveBases.php").size(), 0u);
}

// At the end of the run: written when the product is up to date, deleted
// when something waits, left alone when there is nothing to judge.
TEST_F(PendingBasesTest, LastUpdateAtExitFollowsTheUpdateState)
{
    // State 0 needs a checked product, offered bases and no record. A record gives 1. No product,
    // no bases or an unchecked product give 2.
    const struct {
        const char *name;
        bool product;
        bool checked;
        bool bases;
        bool recorded;
        int state;
    } cases[] = {{"up to date", true, true, true, false, 0},      {"chosen bases recorded", true, true, true, true, 1},
                 {"no databases offered", true, true, false, false, 2}, {"not compared yet", true, false, true, false, 2},
                 {"no current product", false, true, true, false, 2}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TRegistry program(HKEY_CURRENT_USER);
        ASSERT_TRUE(program.OpenKey(kProgramKey, true));
        program.WriteString(kLastUpdateValue, QStringLiteral("before"));
        dm_->Products.clear();
        dm_->RemoteBases.clear();
        if (c.product) {
            auto product = std::make_shared<TZorvFerrin>(TDownloadManager::GetExeDir());
            product->Checked = c.checked;
            dm_->Products.push_back(product);
        }
        if (c.bases)
            AddBase(12, 1);
        TRegistry record = Key();
        // Deleting AppNumber leaves no record unless the case writes one.
        record.DeleteValue(QStringLiteral("AppNumber"));
        if (c.recorded)
            WriteEntries({{TDownloadManager::GetExeDir(), QStringLiteral("12a")}});
        EXPECT_EQ(manager_->GetUpdateState(), c.state);
        // Freeing the instance runs the end-of-run step, and a fresh instance serves the next
        // case.
        TDownloadManager::FreeInstance();
        manager_ = TDownloadManager::GetInstance();
        // State 0 replaces the "before" string with a value of another type, state 1 deletes it,
        // and state 2 leaves the string in place.
        const bool kept = program.ValueExists(kLastUpdateValue) && program.GetDataType(kLastUpdateValue) == rdString;
        EXPECT_EQ(kept, c.state == 2);
        EXPECT_EQ(program.ValueExists(kLastUpdateValue), c.state != 1);
    }
}

} // namespace
} // namespace installtest
