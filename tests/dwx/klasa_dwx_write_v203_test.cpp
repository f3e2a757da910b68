/*
 * Checks how KlasaDwx writes version 203 files through EncodeV203 and Save: the byte layout,
 * coordinate scaling, name encoding and the cases where nothing is written. Objects come from
 * MeshObject or from a loaded version 204 fixture. Expected bytes are compared with
 * dwxfixture::V203 or read at fixed offsets in the encoding. A failed Save must leave the target
 * file and the object's Version untouched, while a successful one replaces the file in place and
 * sets Version to 203.
 */
#include "tests/dwx/dwx_test_base.h"

#include <QDir>

namespace {

using dwxfixture::Mesh;
using dwxfixture::Model;

// An object holding one mesh group with the given points and faces.
KlasaDwx MeshObject(QList<CpunktF> points, QList<CfaceF> faces, const QString &name = QStringLiteral("m"))
{
    KlasaDwx object;
    object.Definicja.MeshNames = {name};
    object.Definicja.MeshAttributes = {0};
    // Points and Faces hold one list per group, so the single group's lists are wrapped once more.
    object.Definicja.Points = {points};
    object.Definicja.Faces = {faces};
    return object;
}

TEST_F(DwxTest, Version204IsRewrittenAs203WithWholeCoordinates)
{
    const QString path = Put(dwxfixture::V204(dwxfixture::SmallModel()));
    KlasaDwx object;
    ASSERT_EQ(object.Load(path), 204);
    ASSERT_TRUE(object.Save(203, path));
    EXPECT_EQ(object.Version, 203);

    // Version 203 stores whole coordinates: 12.7 becomes 12, -12.7 becomes -12, -0.5 becomes 0 and
    // 100.25 becomes 100; the scale is written as 1 and the origin tenths as they were loaded.
    Model expected = dwxfixture::SmallModel();
    expected.tenths = {123, -123, 0};
    expected.scale = 1.0f;
    expected.meshes[0].points = {{12, -12, 0}, {1, 2, 3}, {0, 100, 7}};
    EXPECT_EQ(testsupport::ReadFile(path), dwxfixture::V203(expected));
    // Only the target file may remain in the folder after the save.
    EXPECT_EQ(QDir(env.Path()).entryList(QDir::Files), QStringList{QStringLiteral("object.dwx")});

    KlasaDwx reread;
    ASSERT_EQ(reread.Load(path), 203);
    EXPECT_EQ(reread.Definicja.Points.at(0).at(0), P(12.0f, -12.0f, 0.0f));
    // The float origin survives the round trip, even though the points lost their fractions.
    EXPECT_EQ(reread.Origin, P(12.34f, -12.34f, 0.05f));
    EXPECT_EQ(reread.OriginTenths, object.OriginTenths);
    EXPECT_EQ(reread.Definicja.MeshNames, object.Definicja.MeshNames);
    EXPECT_EQ(reread.Definicja.MeshAttributes, object.Definicja.MeshAttributes);
    EXPECT_EQ(reread.Definicja.Faces.at(0).at(1).Indices, object.Definicja.Faces.at(0).at(1).Indices);
    EXPECT_EQ(reread.Definicja.Faces.at(0).at(1).Flag, 4);
    EXPECT_TRUE(reread.Definicja.Polylines == object.Definicja.Polylines);
    EXPECT_TRUE(reread.Definicja.Circles == object.Definicja.Circles);
    EXPECT_EQ(reread.Definicja.ArcNames, object.Definicja.ArcNames);
}

TEST_F(DwxTest, MinimalVersion203FileIs149Bytes)
{
    const auto bytes = MeshObject({}, {}).EncodeV203();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), 149);
    EXPECT_EQ(*bytes, dwxfixture::V203(Model{{}, {}, 1.0f, Model::EmptyGroupSections(), {Mesh{"m", 0, {}, {}, {}}}}));
}

TEST_F(DwxTest, PointCountTakesThreeBytes)
{
    const auto bytes = MeshObject(QList<CpunktF>(70000), {}).EncodeV203();
    ASSERT_TRUE(bytes);
    // Header, four empty kinds, scale, origin, mesh count, then 97 bytes of the group.
    constexpr int kPointCountAt = 10 + 16 + 4 + 12 + 4 + 97;
    EXPECT_EQ(bytes->mid(kPointCountAt, 3), QByteArray("\x70\x11\x01"));
    // Each point takes 6 bytes, three 16-bit coordinates, and three more bytes follow the points
    // when there are no faces; the 149-byte minimal file has the same layout.
    EXPECT_EQ(bytes->size(), kPointCountAt + 3 + 6 * 70000 + 3);
}

TEST_F(DwxTest, CoordinatesAreScaledAndTruncatedWithinSixteenBits)
{
    struct Case {
        float coordinate;
        float scale;
        qint16 stored;
    };
    // The stored value is the coordinate times the scale, truncated toward zero and clamped to 16
    // bits. For example, -12.34 x 10 = -123.4 gives -123, and 5000 x 10 gives 32767.
    const Case cases[] = {
        {12.7f, 1.0f, 12}, {-12.7f, 1.0f, -12}, {0.4f, 1.0f, 0}, {-12.34f, 10.0f, -123},
        {32767.9f, 1.0f, 32767}, {40000.0f, 1.0f, 32767}, {-40000.0f, 1.0f, -32768}, {5000.0f, 10.0f, 32767},
    };
    for (const Case &c : cases) {
        KlasaDwx object = MeshObject({P(c.coordinate, 0, 0)}, {});
        object.Scale = c.scale;
        const auto bytes = object.EncodeV203();
        ASSERT_TRUE(bytes);
        // Byte 146 is the first point's x, right after the three-byte point count at 143.
        EXPECT_EQ(bytes->mid(146, 2), dwxfixture::Bytes().I16(c.stored).data) << c.coordinate << " x " << c.scale;
    }
}

TEST_F(DwxTest, IndexOutsideThePointsIsReportedAndNothingWritten)
{
    const QString path = Put("previous content");
    KlasaDwx object = Recording();
    // With 300 points, 299 is the last valid index. Both 300 and -1 (read as unsigned 4294967295)
    // are reported, and a single bad index is enough for nothing to be written.
    object.Definicja = MeshObject(QList<CpunktF>(300), {CfaceF{{}, 0, {0, 300, 299, -1}}}).Definicja;
    EXPECT_FALSE(object.Save(203, path));
    EXPECT_EQ(messages, (QStringList{QStringLiteral("300 >= 300"), QStringLiteral("4294967295 >= 300")}));
    EXPECT_EQ(testsupport::ReadFile(path), "previous content");
    // Version keeps the value of a fresh object, 202, because nothing was saved.
    EXPECT_EQ(object.Version, 202);
}

TEST_F(DwxTest, NamesAreWrittenInTheCodePageWithTheirZero)
{
    const QString longName = QString(40, QLatin1Char('x'));
    for (const auto &[name, field] : {std::pair{QString::fromUtf8("łazienka"), QByteArray("\xB3" "azienka")},
                                      std::pair{longName, QByteArray(31, 'x')}}) {
        const auto bytes = MeshObject({}, {}, name).EncodeV203();
        ASSERT_TRUE(bytes);
        // The name field starts at byte 46 and is 32 bytes long. The Polish letter becomes one
        // code-page byte, and a 40-character name is cut to 31 so its closing zero still fits.
        EXPECT_EQ(bytes->mid(46, 32), field.leftJustified(32, '\0'));
    }
}

TEST_F(DwxTest, UnwritableOrInconsistentObjectsAreNotSaved)
{
    KlasaDwx inconsistent = MeshObject({}, {});
    // Without one attribute per name the object cannot be encoded, and Save refuses it before
    // touching the disk.
    inconsistent.Definicja.MeshAttributes.clear();
    EXPECT_FALSE(inconsistent.EncodeV203());
    EXPECT_FALSE(inconsistent.Save(203, env.FilePath(QStringLiteral("a.dwx"))));

    KlasaDwx object = MeshObject({}, {});
    // Only version 203 can be written, and a missing folder is not created.
    EXPECT_FALSE(object.Save(204, env.FilePath(QStringLiteral("b.dwx"))));
    EXPECT_FALSE(object.Save(203, env.FilePath(QStringLiteral("no/folder/c.dwx"))));
    EXPECT_EQ(object.Version, 202);
    EXPECT_TRUE(QDir(env.Path()).entryList(QDir::Files).isEmpty());
}

} // namespace
