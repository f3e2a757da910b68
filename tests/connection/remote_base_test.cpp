/*
 * Tests TRemoteBase, the record of a database package named in the server's database list. The
 * tests cover reading a list section, refusing unsafe fields, deciding by product version whether
 * a package applies, preparing its install record, and downloading the package with its ini into
 * the cache. RemoteBaseTest adds Offered, which puts the package in the test server's store and
 * also serves the package and its ini under /web. It also adds Cached, the path below the "Bazy"
 * folder of the download base where both files land. The tests run against the local test server
 * that RemoteFixture::SetUp prepares, and judge results by request counts, files in the cache and
 * new lines in dm_'s program log.
 */
#include "connection/my_ini_file.h"
#include "connection/remote_base.h"
#include "tests/connection/remote_file_fixture.h"
#include "tests/connection/remote_fixture.h"
#include "tests/support/confined_changes.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using testserver::Reply;

namespace conntest {

class RemoteBaseTest : public RemoteFixture {
protected:
    // A package with its ini on the server, as the database list names it.
    TRemoteBase Offered(const std::string &package, const std::string &ini)
    {
        // The stored copy supplies the size and digest that BaseRecord copies into the record, so
        // the package verifies as served.
        const auto stored = server_.Store().AddFile("bazy/plytki.fdb", package);
        // The same bytes are also served at a plain path, so a direct download of URL finds them.
        server_.Serve("/web/plytki.fdb", Reply::Binary(package));
        server_.Serve("/web/plytki.ini", Reply::Binary(ini));
        // BaseRecord sets Dir to "Bazy" but does not set URL or the ini fields, so they are filled
        // in here.
        TRemoteBase base = BaseRecord(stored, QStringLiteral("bazy"), QStringLiteral("plytki.fdb"));
        base.URL = QString::fromStdString(server_.Url("/web/plytki.fdb"));
        base.IniURL = QString::fromStdString(server_.Url("/web/plytki.ini"));
        base.BaseIniName = QStringLiteral("plytki.ini");
        // The digest of the served ini, so a fetched copy verifies; tests replace it to force a
        // mismatch.
        base.IniMD5 = Md5Of(QByteArray::fromStdString(ini));
        return base;
    }
    // Matches the Dir "Bazy" that BaseRecord gives, below the download base.
    QString Cached(const QString &name) const { return Base() + QStringLiteral("/Bazy/") + name; }
};

TEST_F(RemoteBaseTest, ReadsTheSectionsOfTheDatabaseList)
{
    const QString md5 = Md5Of("package");
    TMyIniFile list;
    // The list has an info section, a WebSource URL and three base sections: base0 sets every
    // field, base1 sets Pakiet to 0 and base2 leaves Pakiet empty.
    list.LoadFromUtf8Bytes(QStringLiteral("[info]\r\nBaseCount=3\r\n[WebSource]\r\nURL=http://files.example/b/\r\n"
                                          "[base0]\r\nID=12\r\nDisplayName=Płytki Ceramiki\r\nProgram=4\r\n"
                                          "Dir=Bazy\\Plytki\r\nName=plytki.fdb\r\nIniName=plytki.ini\r\n"
                                          "Time=2024-05-01\r\nOriginalSize=1000\r\nMD5=%1\r\nIniMD5=%1\r\n"
                                          "MustExist=1\r\nRemoteName=plytki.fdb\r\nRemoteIniName=plytki.ini\r\n"
                                          "RemoteDir=bazy\r\nOpis=Nowa baza\r\nForce=1\r\nVersionFrom=2.0.5.0\r\n"
                                          "VersionTo=2.0.9\r\n"
                                          "[base1]\r\nName=b.fdb\r\nPakiet=0\r\n"
                                          "[base2]\r\nName=c.fdb\r\nPakiet=\r\n")
                                .arg(md5)
                                .toUtf8());
    TRemoteBase first;
    // Index 0 selects the section [base0].
    ASSERT_TRUE(first.ReadFromIni(0, list));
    EXPECT_EQ(first.ID, 12);
    EXPECT_EQ(first.GetDisplayName(), QStringLiteral("Płytki Ceramiki"));
    EXPECT_EQ(first.GetProgram(), 4);
    EXPECT_TRUE(first.IsProgramFour());
    EXPECT_EQ(first.Dir, QStringLiteral("Bazy\\Plytki"));
    EXPECT_EQ(first.GetTimeText(), QStringLiteral("2024-05-01"));
    EXPECT_EQ(first.GetOriginalSize(), 1000);
    // Size is expected to follow OriginalSize, 1000 here.
    EXPECT_EQ(first.Size, 1000);
    EXPECT_TRUE(first.MustExist);
    EXPECT_EQ(first.URL, QStringLiteral("http://files.example/b/plytki.fdb"));
    EXPECT_EQ(first.IniURL, QStringLiteral("http://files.example/b/plytki.ini"));
    EXPECT_EQ(first.Opis, QStringLiteral("Nowa baza"));
    // base0 has no Pakiet key, yet Pakiet reads true.
    EXPECT_TRUE(first.Pakiet);
    EXPECT_TRUE(first.Force);
    EXPECT_EQ(first.VersionFrom, TFileVersion(2, 0, 5, 0));
    EXPECT_TRUE(first.HasVersionTo);
    EXPECT_EQ(first.VersionTo, TFileVersion(2, 0, 9, 0));
    // Reading leaves InstallChoice at 2, the same value that SetInstallPending(false) gives in
    // IniPathAndInstallRecord.
    EXPECT_EQ(first.InstallChoice, 2);
    EXPECT_EQ(first.GetCategory(), -1);
    EXPECT_FALSE(first.IsInstallPending());
    EXPECT_FALSE(first.IsDownloadPending());

    TRemoteBase second, third;
    ASSERT_TRUE(second.ReadFromIni(1, list));
    ASSERT_TRUE(third.ReadFromIni(2, list));
    EXPECT_FALSE(second.Pakiet);
    EXPECT_TRUE(third.Pakiet); // an empty value gives the default
    // base2 has no VersionTo key, so HasVersionTo stays false.
    EXPECT_FALSE(third.HasVersionTo);

    // A section that is not there gives zeros, Pakiet too; with no name it is refused.
    TRemoteBase missing;
    // The list has no [base3] section.
    EXPECT_FALSE(missing.ReadFromIni(3, list));
    EXPECT_FALSE(missing.Pakiet);
    EXPECT_EQ(missing.GetProgram(), 0);
    EXPECT_EQ(missing.InstallChoice, 2);
}

TEST_F(RemoteBaseTest, SectionsWithUnsafeNamesAreRefused)
{
    // Each section breaks one rule: a parent step in Dir, Name, IniName or RemoteDir, a digest
    // that is too short or not hex, or a negative size.
    const char *sections[] = {
        "Dir=..\\..\\Windows\r\nName=a.fdb\r\n",
        "Dir=Bazy\r\nName=../a.fdb\r\n",
        "Dir=Bazy\r\nName=a.fdb\r\nIniName=..\\a.ini\r\n",
        "Dir=Bazy\r\nName=a.fdb\r\nRemoteDir=../../etc\r\n",
        "Dir=Bazy\r\nName=a.fdb\r\nMD5=12345\r\n",
        "Dir=Bazy\r\nName=a.fdb\r\nIniMD5=zz\r\n",
        "Dir=Bazy\r\nName=a.fdb\r\nOriginalSize=-5\r\n",
    };
    for (const char *section : sections) {
        SCOPED_TRACE(section);
        TMyIniFile list;
        list.LoadFromUtf8Bytes(QByteArray("[base0]\r\n") + section);
        // Counted first so the test can demand exactly one new log line for each refused section.
        const qsizetype logged = dm_->ProgramLogLines().size();
        TRemoteBase base;
        EXPECT_FALSE(base.ReadFromIni(0, list));
        ASSERT_EQ(dm_->ProgramLogLines().size(), logged + 1);
        // The new log line names the section, base0.
        EXPECT_TRUE(dm_->ProgramLogLines().last().contains(QStringLiteral("base0")));
    }
}

TEST_F(RemoteBaseTest, ApplicableBetweenItsVersions)
{
    TRemoteBase base;
    base.Name = QStringLiteral("a.fdb");
    base.VersionFrom = TFileVersion(2, 0, 5, 0);
    // hasTo sets HasVersionTo, product is the version asked about, and fits is the expected
    // answer.
    struct Case {
        bool hasTo;
        TFileVersion product;
        bool fits;
    };
    const Case cases[] = {
        {false, {2, 0, 5, 1}, true},
        {false, {3, 0, 0, 0}, true},
        {false, {2, 0, 5, 0}, false},
        {false, {0, 0, 0, 0}, false},
        {true, {2, 0, 8, 9}, true},
        {true, {2, 0, 9, 0}, false},
    };
    for (const Case &c : cases) {
        base.HasVersionTo = c.hasTo;
        // Reset each round; only the rows with hasTo rely on it.
        base.VersionTo = TFileVersion(2, 0, 9, 0);
        EXPECT_EQ(base.IsApplicable(c.product), c.fits) << VersionToString(c.product).toStdString();
    }

    // A required companion ini that is missing in the updater's folder fits nothing.
    base.HasVersionTo = false;
    base.MustExist = true;
    base.Dir = QStringLiteral("Bazy");
    base.BaseIniName = QStringLiteral("plytki.ini");
    // MustExist is set while no ini exists at bazy/plytki.ini below the program folder.
    EXPECT_FALSE(base.IsApplicable({3, 0, 0, 0}));
    // The written name differs in letter case from Dir and BaseIniName, and it still counts.
    testsupport::WriteFile(dm_->ProgramFolder() + QStringLiteral("bazy/PLYTKI.ini"), "[x]");
    EXPECT_TRUE(base.IsApplicable({3, 0, 0, 0}));
}

TEST_F(RemoteBaseTest, IniPathAndInstallRecord)
{
    TRemoteBase base;
    base.BaseIniName = QStringLiteral("  plytki.ini  ");
    // Without Dir, the name comes back as it is, spaces included.
    EXPECT_EQ(base.GetIniPath(), QStringLiteral("  plytki.ini  "));
    base.Dir = QStringLiteral("Bazy\\Plytki");
    // With Dir, backslashes become slashes and the name is trimmed before the parts are joined.
    EXPECT_EQ(base.GetIniPath(), QStringLiteral("Bazy/Plytki/plytki.ini"));

    base.OriginalSize = 77;
    base.IniPath = QStringLiteral("/cache/plytki.ini");
    base.SetLocalPath(QStringLiteral("/cache/PLYTKI.MDB"));
    // PrepareInstall sorts the local path by its extension, sending the .MDB file to
    // InstallDatabasePath; it copies IniPath and OriginalSize into InstallIniPath and InstallSize.
    base.PrepareInstall();
    EXPECT_EQ(base.InstallDatabasePath, QStringLiteral("/cache/PLYTKI.MDB"));
    EXPECT_TRUE(base.InstallArchivePath.isEmpty());
    EXPECT_EQ(base.InstallIniPath, QStringLiteral("/cache/plytki.ini"));
    EXPECT_EQ(base.InstallSize, 77);
    base.SetLocalPath(QStringLiteral("/cache/plytki.7z"));
    // A .7z path goes to InstallArchivePath and clears InstallDatabasePath.
    base.PrepareInstall();
    EXPECT_TRUE(base.InstallDatabasePath.isEmpty());
    EXPECT_EQ(base.InstallArchivePath, QStringLiteral("/cache/plytki.7z"));

    base.InstallChoice = 0;
    // Marking the record pending keeps a choice of 0; clearing the mark resets it to 2.
    base.SetInstallPending(true);
    EXPECT_EQ(base.InstallChoice, 0);
    base.SetInstallPending(false);
    EXPECT_EQ(base.InstallChoice, 2);
}

TEST_F(RemoteBaseTest, IniIsFetchedUnlessAGoodCopyIsThere)
{
    TRemoteBase base = Offered("package", "[ini]\r\nv=2\r\n");
    // The cached copy already holds the served content, so its digest matches IniMD5.
    testsupport::WriteFile(Cached(QStringLiteral("plytki.ini")), "[ini]\r\nv=2\r\n");
    EXPECT_TRUE(base.DownloadIni(Base()));
    // Nothing is asked of the server, and IniPath points at the cached copy.
    EXPECT_EQ(server_.RequestCount(), 0u);
    EXPECT_EQ(base.IniPath, Cached(QStringLiteral("plytki.ini")));

    // Without a digest any copy with content will do.
    testsupport::WriteFile(Cached(QStringLiteral("plytki.ini")), "old");
    base.IniMD5.clear();
    EXPECT_TRUE(base.DownloadIni(Base()));
    EXPECT_EQ(server_.RequestCount(), 0u);

    // A copy of another digest is fetched again.
    base.IniMD5 = Md5Of("[ini]\r\nv=2\r\n");
    EXPECT_TRUE(base.DownloadIni(Base()));
    EXPECT_EQ(server_.RequestCount(), 1u);
    EXPECT_EQ(testsupport::ReadFile(Cached(QStringLiteral("plytki.ini"))), QByteArray("[ini]\r\nv=2\r\n"));
    EXPECT_TRUE(base.IsIniDownloaded());
    EXPECT_FALSE(base.IsDownloaded()); // says nothing of the package

    // A fetched ini that does not match its digest is no download.
    base.IniMD5 = Md5Of("another");
    // The server still sends "[ini]\r\nv=2\r\n", which no longer matches the digest, so the
    // fetched copy is removed rather than kept.
    EXPECT_FALSE(base.DownloadIni(Base()));
    EXPECT_FALSE(QFileInfo::exists(Cached(QStringLiteral("plytki.ini"))));
}

TEST_F(RemoteBaseTest, DownloadedMeansPackageAndIni)
{
    // 3000 bytes from seed 2, the same on every run.
    const std::string package = PseudoRandomBytes(3000, 2);
    {
        TRemoteBase base = Offered(package, "[ini]");
        // DownloadWithIni fetches both the package and its ini into the cache below Base().
        base.DownloadWithIni(Base());
        EXPECT_TRUE(base.IsDownloaded());
        EXPECT_EQ(testsupport::ReadFile(Cached(QStringLiteral("plytki.fdb"))).toStdString(), package);
        EXPECT_TRUE(base.IsIniDownloaded());

        // Found again in the folders, package and ini each in its own.
        TRemoteBase found = Offered(package, "[ini]");
        // The first folder does not exist, so the search goes on to Base(), where both files
        // verify.
        EXPECT_TRUE(found.IsDownloadedInAny({env_.FilePath(QStringLiteral("none")), Base()}, true));
        found.IniMD5 = Md5Of("other");
        // A changed ini digest alone is enough to fail, though the package still verifies.
        EXPECT_FALSE(found.IsDownloadedInAny({Base()}, true));
        // Removed so the damaged record below cannot find this good copy.
        testsupport::Remove(Cached(QStringLiteral("plytki.fdb")));
    }
    // A package that does not verify, by ranges or directly, is not
    // downloaded, whatever its ini.
    TRemoteBase damaged = Offered(package, "[ini]");
    damaged.MD5 = Md5Of("something else");
    damaged.DownloadWithIni(Base());
    EXPECT_TRUE(damaged.IsIniDownloaded());
    EXPECT_FALSE(damaged.IsDownloaded());
    // The direct URL of the package is asked exactly once.
    EXPECT_EQ(server_.RequestsTo("/web/plytki.fdb").size(), 1u);
}

// A list entry without package bytes offers its ini alone; one with fewer
// than none is broken and gets nothing, not even the ini.
TEST_F(RemoteBaseTest, PackageSizeZeroFetchesOnlyTheIniANegativeOneNothing)
{
    // size goes into both OriginalSize and Size; requests is the total the server sees, and
    // downloaded is the expected IsDownloaded.
    struct Case {
        const char *name;
        int32_t size;
        size_t requests;
        bool downloaded;
    };
    const Case cases[] = {
        {"no package bytes", 0, 1, true},
        {"negative", -1, 0, false},
        {"far below zero", -100000, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts with no logged requests and no cached ini, so a size of 0 must fetch
        // the ini anew.
        server_.ClearRequests();
        testsupport::Remove(Cached(QStringLiteral("plytki.ini")));
        TRemoteBase base = Offered("package", "[ini]");
        base.OriginalSize = c.size;
        base.Size = c.size;
        const qsizetype logged = dm_->ProgramLogLines().size();
        base.DownloadWithIni(Base());
        EXPECT_EQ(base.IsDownloaded(), c.downloaded);
        EXPECT_EQ(server_.RequestCount(), c.requests);
        // In no case is the package asked for or written to the cache.
        EXPECT_EQ(server_.RequestsTo("/web/plytki.fdb").size(), 0u);
        EXPECT_FALSE(QFileInfo::exists(Cached(QStringLiteral("plytki.fdb"))));
        if (!c.downloaded) {
            // The chunked paths refuse a negative size too, and still send nothing.
            EXPECT_FALSE(base.ResumeInChunks(Base()));
            EXPECT_FALSE(base.DownloadInChunks(Base()));
            EXPECT_EQ(server_.RequestCount(), 0u);
            ASSERT_GT(dm_->ProgramLogLines().size(), logged);
            // The first line logged in this round mentions the negative size.
            EXPECT_TRUE(dm_->ProgramLogLines().value(logged).contains(QStringLiteral("negative")));
        }
    }
}

TEST_F(RemoteBaseTest, StopSkipsTheRemainingSteps)
{
    TRemoteBase base = Offered("package", "[ini]");
    // Stop is requested before the call, so DownloadWithIni sends no request at all.
    dm_->StopRequested = true;
    base.DownloadWithIni(Base());
    EXPECT_FALSE(base.IsDownloaded());
    EXPECT_EQ(server_.RequestCount(), 0u);
}

} // namespace conntest
