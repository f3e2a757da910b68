/*
 * Checks how KlasaDwx reads versions 201 to 203, whose meshes hold 16-bit integers that the reader
 * divides by the scale. The tests also pin down which header values give the origin in each
 * version: floats in 203, tenths in 202, and in 201 tenths that shift the face corners and are
 * then cleared.
 */
#include "tests/dwx/dwx_test_base.h"

#include <functional>

namespace {

using dwxfixture::Mesh;
using dwxfixture::Model;

// Stored values; the reader divides them by the scale.
Mesh StoredMesh()
{
    // With scale 10, -123 reads as -12.3 and 32767 as 3276.7.
    return {"kafel", 21, {{-123, 40, 0}, {15, 1, 2}, {32767, -32768, 5}}, {0x81, 2}, {{0, 1, 2, 2}, {2, 1, 0, 0}}};
}

TEST_F(DwxTest, OlderVersionsStoreMeshesAsScaledIntegers)
{
    struct Case {
        int version;
        std::function<QByteArray(const Model &)> build;
        int countWidth;
    };
    // Version 203 writes counts and indices in three bytes, the others in two.
    const Case cases[] = {
        {201, [](const Model &m) { return dwxfixture::V201(m, 2); }, 2},
        {202, dwxfixture::V202, 2},
        {203, dwxfixture::V203, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        Model model;
        model.scale = 10.0f;
        model.meshes = {StoredMesh(), Mesh{"pusta", 0, {}, {}, {}}};
        const QByteArray file = c.build(model);
        // Both mesh groups: 32 + 4 + 61 bytes ahead of the counts.
        const int meshBytes = 2 * (97 + 2 * c.countWidth) + 3 * 6 + 2 + 8 * c.countWidth;
        // The empty mesh pusta ends the file with its two zero counts.
        EXPECT_TRUE(file.endsWith(dwxfixture::Bytes().Uint(0, c.countWidth).Uint(0, c.countWidth).data));
        EXPECT_EQ(file.right(meshBytes).left(5), "kafel");

        KlasaDwx object;
        ASSERT_EQ(object.Load(Put(file)), c.version);
        EXPECT_EQ(object.Scale, 10.0f);
        const DefinicjaObiektu &d = object.Definicja;
        EXPECT_EQ(d.MeshNames, (QStringList{QStringLiteral("kafel"), QStringLiteral("pusta")}));
        EXPECT_EQ(d.MeshAttributes, (QList<qint32>{21, 0}));
        const QList<CpunktF> points{P(-12.3f, 4.0f, 0.0f), P(1.5f, 0.1f, 0.2f), P(3276.7f, -3276.8f, 0.5f)};
        ASSERT_EQ(d.Points.size(), 2);
        EXPECT_EQ(d.Points[0], points);
        ASSERT_EQ(d.Faces.size(), 2);
        ASSERT_EQ(d.Faces[0].size(), 2);
        EXPECT_EQ(d.Faces[0][0].Flag, 0x81);
        // Corners are the points the indices name: index 2 gives the third point.
        EXPECT_EQ(d.Faces[0][1].Indices, (std::array<qint32, 4>{2, 1, 0, 0}));
        EXPECT_EQ(d.Faces[0][1].Corners[0], points[2]);
        EXPECT_TRUE(d.Faces[1].isEmpty());
    }
}

TEST_F(DwxTest, Version203KeepsHeaderTenthsApartFromTheOriginFloats)
{
    Model model;
    model.tenths = {5, -7, 9};
    model.origin = {0.25f, 1.5f, -2.0f};
    model.groupSections = dwxfixture::SampleGroupSections().bytes;
    KlasaDwx object;
    ASSERT_EQ(object.Load(Put(dwxfixture::V203(model))), 203);
    EXPECT_EQ(object.OriginTenths, (std::array<qint16, 3>{5, -7, 9}));
    EXPECT_EQ(object.Origin, P(0.25f, 1.5f, -2.0f));
    EXPECT_EQ(object.Definicja.Origin, object.Origin);
    EXPECT_EQ(object.Definicja.PolyNames, dwxfixture::SampleGroupSections().groups.PolyNames);
    EXPECT_TRUE(object.Definicja.Arcs == dwxfixture::SampleGroupSections().groups.Arcs);
}

TEST_F(DwxTest, Version202TakesItsOriginFromTheTenthsAlone)
{
    Model model;
    model.tenths = {-15, 20, 0};
    model.origin = {99.0f, -99.0f, 1e30f};
    model.scale = 4.0f;
    model.groupSections = dwxfixture::SampleGroupSections().bytes;
    const QByteArray file = dwxfixture::V202(model);
    // No mesh group: the single count byte 0 follows the three passed-over values.
    EXPECT_EQ(file.size(), 10 + dwxfixture::SampleGroupSections().bytes.size() + 4 + 12 + 1);
    EXPECT_TRUE(file.endsWith(dwxfixture::Bytes().F32(99.0f).F32(-99.0f).F32(1e30f).U8(0).data));

    KlasaDwx object;
    ASSERT_EQ(object.Load(Put(file)), 202);
    // Tenths over ten: -15 gives -1.5 and 20 gives 2.0, while the floats 99 and -99 are ignored.
    EXPECT_EQ(object.Origin, P(-1.5f, 2.0f, 0.0f));
    EXPECT_EQ(object.Definicja.Origin, object.Origin);
    EXPECT_EQ(object.OriginTenths, (std::array<qint16, 3>{-15, 20, 0}));
    EXPECT_EQ(object.Scale, 4.0f);
    EXPECT_EQ(object.Definicja.CircleNames, dwxfixture::SampleGroupSections().groups.CircleNames);
    EXPECT_TRUE(object.Definicja.MeshNames.isEmpty());
}

TEST_F(DwxTest, Version201MovesFaceCornersByTheOriginAndThenClearsIt)
{
    Model model;
    model.tenths = {100, 0, 0};
    model.scale = 1.0f;
    // Stored points with scale 1; the face's fourth index repeats point 2.
    model.meshes = {Mesh{"stary", 1, {{15, 1, 2}, {20, 3, 4}, {25, 5, 6}}, {0}, {{0, 1, 2, 2}}}};
    KlasaDwx object;
    ASSERT_EQ(object.Load(Put(dwxfixture::V201(model, 3))), 201);

    const DefinicjaObiektu &d = object.Definicja;
    EXPECT_EQ(d.Points.at(0), (QList<CpunktF>{P(15, 1, 2), P(20, 3, 4), P(25, 5, 6)}));
    const CfaceF &face = d.Faces.at(0).at(0);
    // Each corner is its point minus the origin (10, 0, 0) from tenths 100: 15 - 10 = 5, 20 - 10 =
    // 10, 25 - 10 = 15.
    EXPECT_EQ(face.Corners, (std::array<CpunktF, 4>{P(5, 1, 2), P(10, 3, 4), P(15, 5, 6), P(15, 5, 6)}));
    // After the corners are shifted, the origin and tenths are cleared, while the points keep
    // their stored values.
    EXPECT_EQ(object.Origin, P(0, 0, 0));
    EXPECT_EQ(d.Origin, P(0, 0, 0));
    EXPECT_EQ(object.OriginTenths, (std::array<qint16, 3>{0, 0, 0}));
    EXPECT_TRUE(d.CircleNames.isEmpty() && d.Arcs.isEmpty());
}

TEST_F(DwxTest, Version201ExtraTableIsPassedOver)
{
    // Without entries the table is just its count; a negative count has none either.
    for (const qint32 entries : {0, -3, 2}) {
        SCOPED_TRACE(entries);
        QByteArray file = dwxfixture::V201(Model{}, std::max(entries, 0));
        if (entries < 0)
            file.replace(10, 4, dwxfixture::Bytes().I32(entries).data);
        // That is 10 header, 4 count, 12 per entry, 4 scale, 12 origin floats and 1 mesh count
        // byte: 31 bytes without entries, 55 with two.
        EXPECT_EQ(file.size(), 10 + 4 + 12 * std::max(entries, 0) + 4 + 12 + 1);
        KlasaDwx object;
        EXPECT_EQ(object.Load(Put(file)), 201);
    }
}

} // namespace
