/*
 * Checks how KlasaDwx tells a file by its first four bytes, what a new object holds, and that Save
 * writes nothing without mesh groups. ProbeVersion gives -1 unless the file starts with DWX and a
 * version byte, and otherwise returns that byte. Load returns the version it found, even one whose
 * body it does not read, and 0 on failure, keeping Version at 202.
 */
#include "tests/dwx/dwx_test_base.h"

#include <QDir>

namespace {

using dwxfixture::Model;

TEST_F(DwxTest, ProbeAndLoadByTheFirstFourBytes)
{
    QDir(env.Path()).mkdir(QStringLiteral("folder.dwx"));
    struct Case {
        const char *what;
        std::optional<QByteArray> file; // none: the path names nothing
        int probe;
        int load;
        int versionAfterLoad;
    };
    // A version byte of 0 also loads as 0 but sets Version to 0, which tells it apart from a
    // failed load that keeps 202.
    const Case cases[] = {
        {"missing file", std::nullopt, -1, 0, 202},
        {"empty file", QByteArray(), -1, 0, 202},
        {"third letter differs", QByteArray("DWY\xCC"), -1, 0, 202},
        // The letters alone are a file cut short, not a version 202 file.
        {"letters only", QByteArray("DWX"), -1, 0, 202},
        {"version without a reader", QByteArray("DWX\xCD"), 205, 205, 205},
        {"version byte 0", QByteArray("DWX\0", 4), 0, 0, 0},
        {"version 204", dwxfixture::V204(Model{}), 204, 204, 204},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = c.file ? Put(*c.file) : env.FilePath(QStringLiteral("missing.dwx"));
        EXPECT_EQ(KlasaDwx().ProbeVersion(path), c.probe);
        KlasaDwx object;
        EXPECT_EQ(object.Load(path), c.load);
        EXPECT_EQ(object.Version, c.versionAfterLoad);
        EXPECT_TRUE(object.Definicja.Faces.isEmpty());
    }
    KlasaDwx object;
    // A folder named like a DWX file loads nothing.
    EXPECT_EQ(object.Load(env.FilePath(QStringLiteral("folder.dwx"))), 0);
    EXPECT_EQ(object.Version, 202);
}

TEST_F(DwxTest, NewObjectHasItsDefaults)
{
    const KlasaDwx object;
    EXPECT_EQ(object.Version, 202);
    EXPECT_EQ(object.Factors, (std::array<double, 4>{1.0, 1.0, 1.0, 1.0}));
    EXPECT_EQ(object.OriginTenths, (std::array<qint16, 3>{0, 0, 0}));
    EXPECT_EQ(object.Origin, P(0, 0, 0));
    EXPECT_EQ(object.Definicja.LowerBounds, P(1e38f, 1e38f, 1e38f));
    EXPECT_EQ(object.Definicja.UpperBounds, P(-1e38f, -1e38f, -1e38f));
}

TEST_F(DwxTest, SaveWritesNothingWithoutMeshGroups)
{
    // Letters and a version only: Load gives 205 with no mesh groups, so Save must leave the file
    // and Version as they were.
    const QString unknown = Put("DWX\xCD", QStringLiteral("unknown.dwx"));
    KlasaDwx loaded;
    ASSERT_EQ(loaded.Load(unknown), 205);
    EXPECT_FALSE(loaded.Save(203, unknown));
    EXPECT_EQ(testsupport::ReadFile(unknown), "DWX\xCD");
    EXPECT_EQ(loaded.Version, 205);

    const QString fresh = env.FilePath(QStringLiteral("fresh.dwx"));
    KlasaDwx object;
    // A new object has no mesh groups either, and Save creates no file.
    EXPECT_FALSE(object.Save(203, fresh));
    EXPECT_FALSE(QFile::exists(fresh));
    EXPECT_EQ(object.Version, 202);
}

} // namespace
