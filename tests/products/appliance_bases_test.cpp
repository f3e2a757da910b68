#include "products/kitchen_products.h"
#include "tests/products/update_check_fixture.h"

#include <gtest/gtest.h>

using testserver::Reply;
using testsupport::WriteFile;

namespace prodtest {
namespace {

struct GroupFile {
    QString name;
    QString dir;   // below the product folder
    QString url;
    int64_t size;
};

class ApplianceBasesTest : public UpdateCheckFixture {
protected:
    void SetUp() override
    {
        UpdateCheckFixture::SetUp();
        ServeText("/list.php", "[info]\r\nFileCount=0\r\n");
    }

    // The kitchen products' sections name the empty program-file list;
    // `databases` is the body of the appliance section.
    void ServeDatabases(const QString &databases, const QString &more)
    {
        ServeIndex(QStringLiteral("[zorvvantor]\r\nFileListURL=%1\r\n[zorvlumiopro]\r\nFileListURL=%1\r\n"
                                  "[zorvvantor_agd]\r\n%2%3")
                       .arg(Url("list.php"), databases, more));
    }

    QString DatabaseSection(const char *name, const char *list) const
    {
        return QStringLiteral("[%1]\r\nFileListURL=%2\r\nURL=%3\r\n")
            .arg(QLatin1String(name), Url(list), Url("files/"));
    }

    std::vector<GroupFile> Files(const Quillon::TRBazaDanych &group) const
    {
        std::vector<GroupFile> files;
        for (const TRemoteFile &file : group.UpdateFiles) {
            EXPECT_TRUE(file.Dir.startsWith(ProductFolder()));
            files.push_back({file.Name, file.Dir.mid(ProductFolder().size()), file.URL, file.Size});
        }
        return files;
    }

    void ExpectFiles(const Quillon::TRBazaDanych &group, const std::vector<GroupFile> &expected) const
    {
        const std::vector<GroupFile> files = Files(group);
        ASSERT_EQ(files.size(), expected.size());
        for (size_t i = 0; i < files.size(); ++i) {
            SCOPED_TRACE(expected[i].name.toStdString());
            EXPECT_EQ(files[i].name, expected[i].name);
            EXPECT_EQ(files[i].dir, expected[i].dir);
            EXPECT_EQ(files[i].url, expected[i].url);
            EXPECT_EQ(files[i].size, expected[i].size);
        }
    }
};

// The list of the ovens: sections sorted by name. Local copies: door.dwg of
// the same moment, tolerated.dwg 43200 packed units (21:06) older, which
// is within the tolerance, late.dwg 2 seconds beyond it.
const QByteArray kOvensList = "[b]\r\nfid=2\r\nname=new.dwg\r\ndir=Ovens/sub\r\ndate=2014-03-05 10:20:30\r\nsize=x\r\n"
                              "[a]\r\nfid=1\r\nname=door.dwg\r\ndir=Ovens\r\ndate=2014-03-05 10:20:30\r\nsize=12\r\n"
                              "[c]\r\nfid=3\r\nname=tolerated.dwg\r\ndir=Ovens\r\ndate=2014-03-05 21:06:00\r\n"
                              "[d]\r\nfid=4\r\nname=late.dwg\r\ndir=ovens\\\r\ndate=2014-03-05 21:06:02\r\nsize=-1\r\n"
                              "[e]\r\nfid=5\r\nname=up.dwg\r\ndir=../Ovens\r\n"
                              "[f]\r\nfid=6\r\nname=../up.dwg\r\ndir=Ovens\r\n";

TEST_F(ApplianceBasesTest, GroupsOfTheNewerFilesPerDatabase)
{
    // Five lines (the rest of the header's own included): keys 0 to 4 are
    // looked up, so Fridges is not.
    ServeDatabases(QStringLiteral("0=Ovens\r\n1=Hobs\r\n2=../Up\r\n5=Fridges\r\n"),
                   DatabaseSection("Ovens", "ovens.php") + DatabaseSection("Fridges", "fridges.php"));
    ServeText("/ovens.php", kOvensList);
    ServeText("/fridges.php", kOvensList);
    WriteLocal(QStringLiteral("AGD/Ovens/door.dwg"), At("2014-03-05 10:20:30"));
    WriteLocal(QStringLiteral("AGD/Ovens/tolerated.dwg"), At("2014-03-05 00:00:00"));
    WriteLocal(QStringLiteral("AGD/Ovens/late.dwg"), At("2014-03-05 00:00:00"));
    WriteFile(ProductFolder() + QStringLiteral("AGD/Ovens/agd.ini"), "[info]\r\nBAZA=Piekarniki\r\n");

    const GroupFile newFile {QStringLiteral("new.dwg"), QStringLiteral("AGD/Ovens/sub"), Url("files/2"), 0};
    const GroupFile late {QStringLiteral("late.dwg"), QStringLiteral("AGD/ovens"), Url("files/4"), -1};
    const GroupFile door {QStringLiteral("door.dwg"), QStringLiteral("AGD/Ovens"), Url("files/1"), 12};
    const GroupFile tolerated {QStringLiteral("tolerated.dwg"), QStringLiteral("AGD/Ovens"), Url("files/3"), 0};
    TZorvVantor6 product(ProductFolder());
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_TRUE(product.CheckForUpdates());
        ASSERT_EQ(product.DatabaseGroups.size(), 2u);
        const Quillon::TRBazaDanych &ovens = product.DatabaseGroups[0];
        EXPECT_EQ(ovens.Baza, QStringLiteral("Ovens"));
        EXPECT_EQ(ovens.Folder, ProductFolder() + QStringLiteral("AGD/Ovens/"));
        EXPECT_EQ(ovens.Kind, Quillon::TABazaDanych::kAppliances);
        EXPECT_FALSE(ovens.Enabled);
        ExpectFiles(ovens, {newFile, late});
        // The database without a section of its own takes the addresses of
        // the one before it; it has no local files, so all of them are newer.
        const Quillon::TRBazaDanych &hobs = product.DatabaseGroups[1];
        EXPECT_EQ(hobs.Baza, QStringLiteral("Hobs"));
        EXPECT_EQ(hobs.Kind, Quillon::TABazaDanych::kNoIni);
        ExpectFiles(hobs, {door, newFile, tolerated, late});
        EXPECT_EQ(product.GetUpdateCount(), 6);
    }
    EXPECT_EQ(RequestsTo("/ovens.php"), 4u);
    EXPECT_EQ(RequestsTo("/fridges.php"), 0u);
    EXPECT_EQ(dm_->TotalPercent, 20);
    EXPECT_EQ(dm_->Percent, 83);
    const QString log = ProgramLog().join(u'\n');
    for (const char *refused : {"database '../Up'", "file 'up.dwg' in '../Ovens'", "file '../up.dwg' in 'Ovens'"})
        EXPECT_TRUE(log.contains(QLatin1String(refused))) << refused;
}

// A list that cannot be fetched skips its database; one without sections
// gives no group. Without the appliance section only the program files count.
TEST_F(ApplianceBasesTest, UnreachableOrEmptyListsGiveNoGroup)
{
    ServeDatabases(QStringLiteral("0=Broken\r\n1=Empty\r\n2=Ovens\r\n"),
                   DatabaseSection("Broken", "broken.php") + DatabaseSection("Empty", "empty.php")
                       + DatabaseSection("Ovens", "ovens.php"));
    server_.Serve("/broken.php", Reply::Error(404));
    ServeText("/empty.php", "");
    ServeText("/ovens.php", kOvensList);
    TZorvVantor product(ProductFolder());
    EXPECT_TRUE(product.CheckForUpdates());
    ASSERT_EQ(product.DatabaseGroups.size(), 1u);
    EXPECT_EQ(product.DatabaseGroups[0].Baza, QStringLiteral("Ovens"));

    dm_->IndexReply->LoadFromBytes("[zorvvantor]\r\n");
    EXPECT_FALSE(product.CheckForUpdates());
    EXPECT_TRUE(product.DatabaseGroups.empty());
}

} // namespace
} // namespace prodtest
