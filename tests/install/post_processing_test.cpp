/*
 * Tests the steps the download manager runs after a base package is installed. These are:
 * rewriting version 204 DWX files as 203 for older products, refusing to write through symbolic
 * links, dropping one of two tile database twins, judging old tile modules by the FileVersion of
 * pavix.dll, and tidying the materials folder. The fixture adds a TZorvLumio2 product whose
 * WersjaKafli each case sets, builds packages with Package, and checks files under Program().
 */
#include "connection/remote_base.h"
#include "dwx/klasa_dwx.h"
#include "platform/folder_sync.h"
#include "products/tile_products.h"
#include "tests/dwx/dwx_fixture.h"
#include "tests/install/finish_fixture.h"
#include "tests/support/confined_changes.h"
#include "tests/support/pe_builder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>

#include <gtest/gtest.h>

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace installtest {
namespace {

class PostProcessingTest : public FinishFixture {
protected:
    void SetUp() override
    {
        FinishFixture::SetUp();
        product_ = AddProduct<TZorvLumio2>();
    }
    // Sets only Dir, Name and category, the fields these tests vary.
    static TRemoteBase Package(int category, const QString &dir, const QString &name = QStringLiteral("pack.7z"))
    {
        TRemoteBase base;
        base.Dir = dir;
        base.Name = name;
        base.SetCategory(category);
        return base;
    }
    // The version byte of a DWX file; -1 when it has none.
    static int DwxVersion(const QString &path)
    {
        const QByteArray bytes = ReadFile(path);
        // A file of three bytes or fewer gives -1.
        return bytes.size() > 3 ? quint8(bytes[3]) : -1;
    }
    // Writes pavix.dll in the program folder as a PE file whose FileVersion string is the given
    // text.
    static void WriteModule(const QString &version)
    {
        testsupport::PeVersionOptions options;
        options.strings = {{QStringLiteral("FileVersion"), version}};
        testsupport::WritePeWithVersion(Program() + QStringLiteral("pavix.dll"), options);
    }

    std::shared_ptr<TZorvLumio2> product_;
};

// Files of version 204 below the package's folder are rewritten in version
// 203 for products below 2.0.6.0; everything else stays as it was.
TEST_F(PostProcessingTest, DwxFilesRewrittenForOlderProducts)
{
    const QByteArray v204 = dwxfixture::V204(dwxfixture::SmallModel());
    const QByteArray v203 = dwxfixture::V203(dwxfixture::SmallModel());
    dwxfixture::Model noMeshes = dwxfixture::SmallModel();
    noMeshes.meshes.clear();
    const QByteArray v204Empty = dwxfixture::V204(noMeshes);
    // What the writer makes of the version 204 file.
    QBuffer source;
    source.setData(v204);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    KlasaDwx model;
    ASSERT_EQ(model.Load(source), 204);
    // The expected bytes come from KlasaDwx's own EncodeV203 on the 204 file, so rewritten files
    // are compared whole against the writer's output.
    const QByteArray rewritten = model.EncodeV203().value_or(QByteArray());
    ASSERT_FALSE(rewritten.isEmpty());
    const struct {
        TFileVersion version;
        int category;
        bool rewritten;
    } cases[] = {
        {{2, 0, 5, 9}, 1, true}, {{1, 0, 0, 0}, -1, true}, {{2, 0, 6, 0}, 1, false},
        {{3, 0, 0, 0}, 6, false}, {{2, 0, 5, 9}, 0, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(VersionToString(c.version).toStdString() + " category " + std::to_string(c.category));
        const QString folder = Program() + QStringLiteral("Obiekty/");
        // Clearing Obiekty gives each case the same seven files.
        testsupport::Remove(folder);
        WriteFile(folder + QStringLiteral("a.dwx"), v204);
        WriteFile(folder + QStringLiteral("second.dwx"), v204);
        WriteFile(folder + QStringLiteral("sub/deeper/B.DWX"), v204);
        WriteFile(folder + QStringLiteral("sub/c.dwx.bak"), v204);
        WriteFile(folder + QStringLiteral("old.dwx"), v203);
        WriteFile(folder + QStringLiteral("empty.dwx"), v204Empty);
        WriteFile(folder + QStringLiteral("broken.dwx"), v204.left(40));
        product_->WersjaKafli = c.version;
        const int syncs = platform::FolderSyncBatch::SyncsDone();
        // The package Dir is lower case while the folder on disk is Obiekty, and B.DWX is upper
        // case, so both the folder match and the extension match ignore case.
        manager_->AfterBaseInstalled(Package(c.category, QStringLiteral("obiekty")));

        // One sync for each folder of rewritten files, not one per file.
        EXPECT_EQ(platform::FolderSyncBatch::SyncsDone() - syncs, c.rewritten ? 2 : 0);
        // The two synced folders are Obiekty, holding a and second, and sub/deeper, holding B.DWX.
        const int expected = c.rewritten ? 203 : 204;
        EXPECT_EQ(DwxVersion(folder + QStringLiteral("a.dwx")), expected);
        EXPECT_EQ(DwxVersion(folder + QStringLiteral("second.dwx")), expected);
        EXPECT_EQ(DwxVersion(folder + QStringLiteral("sub/deeper/B.DWX")), expected);
        if (c.rewritten) {
            EXPECT_EQ(ReadFile(folder + QStringLiteral("a.dwx")), rewritten);
        }
        // A .dwx.bak name, a file already at 203, one with no meshes and one cut to 40 bytes are
        // all left byte for byte.
        EXPECT_EQ(ReadFile(folder + QStringLiteral("sub/c.dwx.bak")), v204);
        EXPECT_EQ(ReadFile(folder + QStringLiteral("old.dwx")), v203);
        EXPECT_EQ(ReadFile(folder + QStringLiteral("empty.dwx")), v204Empty);
        EXPECT_EQ(ReadFile(folder + QStringLiteral("broken.dwx")), v204.left(40));
    }
}

// A folder that links back up the tree ends the walk, and a link to a file
// outside the product is not rewritten through.
TEST_F(PostProcessingTest, DwxWalkDoesNotFollowSymbolicLinks)
{
    const QByteArray v204 = dwxfixture::V204(dwxfixture::SmallModel());
    const QString folder = Program() + QStringLiteral("Obiekty/");
    const QString outside = env_.FilePath(QStringLiteral("outside.dwx"));
    WriteFile(folder + QStringLiteral("sub/a.dwx"), v204);
    WriteFile(outside, v204);
    // sub/loop points back at Obiekty itself, so following it would walk the tree again and again.
    ASSERT_TRUE(QFile::link(folder, folder + QStringLiteral("sub/loop")));
    // link.dwx points at outside.dwx, beyond the product folder.
    ASSERT_TRUE(QFile::link(outside, folder + QStringLiteral("link.dwx")));
    product_->WersjaKafli = {2, 0, 5, 0};
    manager_->AfterBaseInstalled(Package(2, QStringLiteral("Obiekty")));
    EXPECT_EQ(DwxVersion(folder + QStringLiteral("sub/a.dwx")), 203);
    EXPECT_EQ(ReadFile(outside), v204);
    // The link itself stays a link and is not replaced by a rewritten file.
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("link.dwx")).isSymLink());
}

// A rewrite handed a file through a subfolder that is (or became since the
// walk) a link out of the product writes nothing there and logs the refusal.
TEST_F(PostProcessingTest, RewritesDoNotWriteThroughALinkedSubfolder)
{
    // Both rewrites are handed the linked path directly, without a walk that could skip it.
    const struct {
        const char *what;
        QString name;
        QByteArray content;
        std::function<void(const QString &path)> rewrite;
    } cases[] = {
        {"the DWX rewrite", QStringLiteral("b.dwx"), dwxfixture::V204(dwxfixture::SmallModel()),
         [this](const QString &path) { manager_->ConvertDwxFile(path); }},
        {"the palette rewrite", QStringLiteral("b.pal"), "1=dodatki\\stare\\a.dwx\r\n",
         [this](const QString &path) {
             manager_->ReplaceInTextFile(path, QStringLiteral("stare"), QStringLiteral("nowe"));
         }},
    };
    const QString outside = env_.FilePath(QStringLiteral("outside"));
    const QString linked = Program() + QStringLiteral("Meble/Kuchnie/sub");
    QDir().mkpath(outside);
    QDir().mkpath(QFileInfo(linked).path());
    // Makes Meble/Kuchnie/sub a symbolic link to a folder outside the product.
    ASSERT_TRUE(QFile::link(outside, linked));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(outside + QLatin1Char('/') + c.name, c.content);
        // Comparing the listing before and after shows that no new file was left in the outside
        // folder.
        const QStringList before = QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        const qsizetype logged = manager_->GetFileOp().LogLines().size();
        c.rewrite(linked + QLatin1Char('/') + c.name);
        EXPECT_EQ(ReadFile(outside + QLatin1Char('/') + c.name), c.content);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), before);
        const QStringList lines = manager_->GetFileOp().LogLines().mid(logged);
        EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("a symbolic link on the way is not followed")))
            << lines.join(QLatin1Char('\n')).toStdString();
    }
}

TEST_F(PostProcessingTest, OneTwinOfATileDatabaseGoes)
{
    const struct {
        TFileVersion version;
        int category;
        bool fdb;
        bool mdb;
        bool fdbLeft;
        bool mdbLeft;
    } cases[] = {
        {{1, 9, 9, 9}, 0, true, true, false, true}, {{2, 0, 0, 0}, 0, true, true, true, false},
        {{1, 9, 9, 9}, 0, true, false, true, false}, {{2, 0, 0, 0}, 0, false, true, false, true},
        {{2, 0, 0, 0}, 1, true, true, true, true},
    };
    const QString fdb = Program() + QStringLiteral("Plytki/kafle.fdb");
    const QString mdb = Program() + QStringLiteral("Plytki/KAFLE.MDB");
    for (const auto &c : cases) {
        SCOPED_TRACE(VersionToString(c.version).toStdString() + " category " + std::to_string(c.category));
        testsupport::Remove(fdb);
        testsupport::Remove(mdb);
        if (c.fdb)
            WriteFile(fdb, "fdb");
        if (c.mdb)
            WriteFile(mdb, "mdb");
        product_->WersjaKafli = c.version;
        manager_->AfterBaseInstalled(Package(c.category, QStringLiteral("plytki"), QStringLiteral("kafle.7z")));
        EXPECT_EQ(QFile::exists(fdb), c.fdbLeft);
        EXPECT_EQ(QFile::exists(mdb), c.mdbLeft);
    }
}

TEST_F(PostProcessingTest, OldTileModules)
{
    // With no pavix.dll the module is not old.
    EXPECT_FALSE(TDownloadManager::IsOldTileModule(Program()));
    const struct {
        const char *version;
        bool old;
    } cases[] = {
        {"2.0.4.5", true},  {"2.0.4.6", false}, {"2.0.4", false}, {"2.0.1.0", true}, {"2.0.3.99", true},
        {"2.0.0.9", false}, {"2.1.1.0", false}, {"2, 0, 1, 0", false}, {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        WriteModule(QString::fromLatin1(c.version));
        EXPECT_EQ(TDownloadManager::IsOldTileModule(Program()), c.old);
    }
}

TEST_F(PostProcessingTest, MaterialsFolderTidiedForOldTileModules)
{
    QStringList tidied;
    // The hook records folders instead of tidying them.
    manager_->FixTileBaseFolder = [&](const QString &folder) { tidied += folder; };
    product_->WersjaKafli = {3, 0, 0, 0};
    QDir().mkpath(Program() + QStringLiteral("Materialy/Drewno"));
    manager_->TidyMaterialsFolder(Package(6, QStringLiteral("materialy/drewno")));
    EXPECT_EQ(tidied, QStringList());

    WriteModule(QStringLiteral("2.0.2.0"));
    // The tidying reads the new ini, so it waits for it.
    manager_->AfterBaseInstalled(Package(6, QStringLiteral("materialy/drewno")));
    EXPECT_EQ(tidied, QStringList());
    // Category 5 and a Dir that climbs out with .. are refused. Only category 6 inside the product
    // is tidied, once, under the on-disk spelling Materialy/Drewno.
    manager_->TidyMaterialsFolder(Package(5, QStringLiteral("materialy/drewno")));
    manager_->TidyMaterialsFolder(Package(6, QStringLiteral("materialy/drewno")));
    manager_->TidyMaterialsFolder(Package(6, QStringLiteral("../elsewhere")));
    EXPECT_EQ(tidied, QStringList{Program() + QStringLiteral("Materialy/Drewno")});
}

} // namespace
} // namespace installtest
