/*
 * Checks that KlasaDwx::Load reads a version 204 file built by the dwxfixture helpers: the scale,
 * the origin, the four group kinds it shares with other versions, and the mesh groups with their
 * points and faces. Each test builds a Model, encodes it with dwxfixture::V204, writes it through
 * Put and loads the returned path, expecting Load to return the version number. Face indices are
 * stored in a width that grows with the group's point count. The tests check both the encoded
 * bytes and that Load resolves each index to the matching point.
 */
#include "dwx/dwx_layout.h"
#include "tests/dwx/dwx_test_base.h"

namespace {

using dwxfixture::Mesh;
using dwxfixture::Model;

// Compares every name list, attribute list and shape list of the circle, line, polyline and arc
// groups with the sample sections from dwxfixture::SampleGroupSections.
void ExpectSampleGroups(const DefinicjaObiektu &d)
{
    const DefinicjaObiektu expected = dwxfixture::SampleGroupSections().groups;
    EXPECT_EQ(d.CircleNames, expected.CircleNames);
    EXPECT_EQ(d.LineNames, expected.LineNames);
    EXPECT_EQ(d.PolyNames, expected.PolyNames);
    EXPECT_EQ(d.ArcNames, expected.ArcNames);
    EXPECT_EQ(d.CircleAttributes, expected.CircleAttributes);
    EXPECT_EQ(d.LineAttributes, expected.LineAttributes);
    EXPECT_EQ(d.PolyAttributes, expected.PolyAttributes);
    EXPECT_EQ(d.ArcAttributes, expected.ArcAttributes);
    EXPECT_TRUE(d.Circles == expected.Circles);
    EXPECT_TRUE(d.Lines == expected.Lines);
    EXPECT_TRUE(d.Polylines == expected.Polylines);
    EXPECT_TRUE(d.Arcs == expected.Arcs);
}

TEST_F(DwxTest, ReadsEveryGroupOfVersion204)
{
    KlasaDwx object;
    // Scale is preset to 7 so the check below shows that Load resets it to 1 for this version
    // instead of keeping the old value.
    object.Scale = 7.0f;
    ASSERT_EQ(object.Load(Put(dwxfixture::V204(dwxfixture::SmallModel()))), 204);

    EXPECT_EQ(object.Version, 204);
    EXPECT_EQ(object.Scale, 1.0f);
    EXPECT_EQ(object.Origin, P(12.34f, -12.34f, 0.05f));
    EXPECT_EQ(object.Definicja.Origin, object.Origin);
    // Tenths are the origin times ten, truncated toward zero: 12.34 gives 123, -12.34 gives -123
    // and 0.05 gives 0.
    EXPECT_EQ(object.OriginTenths, (std::array<qint16, 3>{123, -123, 0}));
    ExpectSampleGroups(object.Definicja);

    const DefinicjaObiektu &d = object.Definicja;
    EXPECT_EQ(d.MeshNames, (QStringList{QStringLiteral("wanna"), QStringLiteral("pusta")}));
    EXPECT_EQ(d.MeshAttributes, (QList<qint32>{5, -1}));
    ASSERT_EQ(d.Points.size(), 2);
    const QList<CpunktF> points{P(12.7f, -12.7f, 0.4f), P(1, 2, 3), P(-0.5f, 100.25f, 7)};
    EXPECT_EQ(d.Points[0], points);
    // The second group is named but has no points and no faces.
    EXPECT_TRUE(d.Points[1].isEmpty());
    ASSERT_EQ(d.Faces.size(), 2);
    ASSERT_EQ(d.Faces[0].size(), 2);
    // Corners are the points that the indices pick, so index 1 appearing twice repeats points[1];
    // the middle value is the face's flag.
    const CfaceF first{{points[0], points[1], points[2], points[1]}, 3, {0, 1, 2, 1}};
    const CfaceF second{{points[2], points[2], points[0], points[0]}, 4, {2, 2, 0, 0}};
    EXPECT_EQ(d.Faces[0][0], first);
    EXPECT_EQ(d.Faces[0][1], second);
    EXPECT_TRUE(d.Faces[1].isEmpty());
    // No normals are read from this version, so the list stays empty.
    EXPECT_TRUE(d.Normals.isEmpty());
}

TEST_F(DwxTest, IndexWidthFollowsThePointCount)
{
    // The width is the byte count needed to hold the point count itself, not the largest index. So
    // 256 points already need two bytes, although index 255 would fit in one, and zero points
    // still take one byte.
    const std::pair<quint32, int> widths[] = {
        {0, 1}, {255, 1}, {256, 2}, {65535, 2}, {65536, 3}, {16777215, 3}, {16777216, 4}, {0xFFFFFFFF, 4},
    };
    for (const auto &[points, width] : widths)
        EXPECT_EQ(dwx::IndexWidth(points), width) << points;

    for (const auto &[pointCount, width] : {std::pair{255, 1}, {256, 2}, {65535, 2}, {65536, 3}}) {
        SCOPED_TRACE(pointCount);
        Model model;
        // The single face uses the first two and the last two indices, so the highest index fills
        // the widest byte position.
        Mesh mesh{"siatka", 0, {}, {9}, {{0, 1, quint32(pointCount - 2), quint32(pointCount - 1)}}};
        for (int i = 0; i < pointCount; ++i)
            mesh.points.append({float(i), float(-i), 0.5f});
        model.meshes = {mesh};
        const QByteArray file = dwxfixture::V204(model);
        // Header, four empty kinds, mesh count, group head, points, face count, flag, indices.
        ASSERT_EQ(file.size(), 16 + 16 + 4 + 40 + 12 * pointCount + 4 + 1 + 4 * width);
        // Each index is encoded again with the expected width; the face is the last data in the
        // file, so the file must end with exactly these bytes.
        dwxfixture::Bytes indices;
        for (quint32 index : mesh.faces[0])
            indices.Uint(index, width);
        EXPECT_TRUE(file.endsWith(indices.data));

        KlasaDwx object;
        ASSERT_EQ(object.Load(Put(file)), 204);
        const CfaceF &face = object.Definicja.Faces.at(0).at(0);
        EXPECT_EQ(face.Indices, (std::array<qint32, 4>{0, 1, pointCount - 2, pointCount - 1}));
        // With 65536 points the last corner is point 65535, at (65535, -65535, 0.5).
        EXPECT_EQ(face.Corners[3], P(float(pointCount - 1), float(1 - pointCount), 0.5f));
    }
}

TEST_F(DwxTest, MinimalVersion204FileIs80Bytes)
{
    Model model;
    model.meshes = {Mesh{"m", 0, {}, {}, {}}};
    const QByteArray file = dwxfixture::V204(model);
    // 80 bytes is the fixed part alone: 16 header, 16 for four empty kinds, 4 mesh count, 40 group
    // head and 4 face count.
    ASSERT_EQ(file.size(), 80);
    KlasaDwx object;
    ASSERT_EQ(object.Load(Put(file)), 204);
    EXPECT_EQ(object.Definicja.MeshNames, QStringList{QStringLiteral("m")});
    // A group with no faces still gets one empty face list in Faces.
    EXPECT_EQ(object.Definicja.Faces, QList<QList<CfaceF>>{{}});
}

TEST_F(DwxTest, NameFieldEndsAtItsZeroOrAfter32Bytes)
{
    const QByteArray longest(31, 'n');
    const QByteArray full(32, 'f');
    Model model;
    // Names of 31 and 32 bytes fill the 32-byte field with and without a closing zero; the third
    // name has bytes after its zero that must be dropped.
    model.meshes = {Mesh{longest, 0, {}, {}, {}}, Mesh{full, 0, {}, {}, {}}, Mesh{"a\0junk", 0, {}, {}, {}}};
    KlasaDwx object;
    ASSERT_EQ(object.Load(Put(dwxfixture::V204(model))), 204);
    EXPECT_EQ(object.Definicja.MeshNames,
              (QStringList{QString::fromLatin1(longest), QString::fromLatin1(full), QStringLiteral("a")}));
}

TEST_F(DwxTest, GroupsWithoutMeshesLoadButAreNotRewritten)
{
    Model model;
    model.groupSections = dwxfixture::SampleGroupSections().bytes;
    const QByteArray file = dwxfixture::V204(model);
    const QString path = Put(file);
    KlasaDwx object;
    ASSERT_EQ(object.Load(path), 204);
    ExpectSampleGroups(object.Definicja);
    // Saving as 203 is refused while there are no mesh groups, and the refusal leaves both the
    // file and Version as they were loaded.
    EXPECT_FALSE(object.Save(203, path));
    EXPECT_EQ(testsupport::ReadFile(path), file);
    EXPECT_EQ(object.Version, 204);
}

TEST_F(DwxTest, OriginInTenthsIsTruncatedTowardZero)
{
    const std::pair<float, qint16> cases[] = {
        {12.34f, 123}, {-12.34f, -123}, {0.09f, 0}, {-0.09f, 0}, {3276.75f, 32767}, {5000.0f, 32767}, {-5000.0f, -32768},
    };
    for (const auto &[origin, tenths] : cases) {
        Model model;
        model.origin = {origin, 0, 0};
        KlasaDwx object;
        ASSERT_EQ(object.Load(Put(dwxfixture::V204(model))), 204);
        EXPECT_EQ(object.OriginTenths[0], tenths) << origin;
    }
}

} // namespace
