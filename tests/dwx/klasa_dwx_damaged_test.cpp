/*
 * Checks that damaged DWX files load nothing and change nothing. Each case builds a valid file
 * with the fixture, then cuts it short or overwrites a count. ExpectNothingLoaded then checks that
 * Load returns 0, that the object keeps its defaults, that Save refuses and that the file on disk
 * is untouched. The last test checks that a failed load leaves an already loaded object as it was.
 */
#include "tests/dwx/dwx_test_base.h"

namespace {

using dwxfixture::Bytes;
using dwxfixture::Mesh;
using dwxfixture::Model;

// Fills every field, so each version's file has a mesh and, from 202 on, group sections.
Model FullModel()
{
    Model model;
    model.origin = {1.0f, 2.0f, 3.0f};
    model.tenths = {10, 20, 30};
    model.scale = 2.0f;
    model.groupSections = dwxfixture::SampleGroupSections().bytes;
    model.meshes = {{"m", 7, {{1, 2, 3}, {4, 5, 6}}, {1}, {{0, 1, 1, 0}}}};
    return model;
}

// A version 204 file with the given group sections and nothing else.
QByteArray WithSections(const QByteArray &sections)
{
    Model model;
    model.groupSections = sections;
    return dwxfixture::V204(model);
}

// A version 204 file whose single mesh group is written by hand from its
// attribute on.
QByteArray WithMeshTail(const Bytes &tail)
{
    // An empty V204 ends in its zero mesh count; chop(4) drops it so a count of 1 and a mesh named
    // m can take its place.
    QByteArray file = dwxfixture::V204(Model{});
    file.chop(4);
    return file + Bytes().I32(1).Name("m").Raw(tail.data).data;
}

// Overwrites as many bytes as the patch holds at the offset, keeping the file length.
QByteArray Patched(QByteArray file, qsizetype at, const Bytes &bytes)
{
    return file.replace(at, bytes.data.size(), bytes.data);
}

void ExpectNothingLoaded(KlasaDwx &object, const QString &path)
{
    const QByteArray before = testsupport::ReadFile(path);
    EXPECT_EQ(object.Load(path), 0);
    EXPECT_EQ(object.Version, 202);
    EXPECT_TRUE(object.Definicja.MeshNames.isEmpty() && object.Definicja.Faces.isEmpty());
    EXPECT_TRUE(object.Definicja.CircleNames.isEmpty() && object.Definicja.Polylines.isEmpty());
    // With no mesh groups loaded Save(203) must fail, and the file is read again to show it was
    // not touched.
    EXPECT_FALSE(object.Save(203, path));
    EXPECT_EQ(testsupport::ReadFile(path), before);
}

TEST_F(DwxTest, FilesCutShortLoadNothing)
{
    const std::pair<int, QByteArray> files[] = {
        {201, dwxfixture::V201(FullModel(), 1)},
        {202, dwxfixture::V202(FullModel())},
        {203, dwxfixture::V203(FullModel())},
        {204, dwxfixture::V204(FullModel())},
    };
    for (const auto &[version, file] : files) {
        ASSERT_EQ(KlasaDwx().Load(Put(file)), version);
        // Every proper prefix, from the empty file up to one byte short, the lone letters
        // included.
        for (qsizetype length = 0; length < file.size(); ++length) {
            SCOPED_TRACE(testing::Message() << version << " cut to " << length);
            KlasaDwx object;
            ExpectNothingLoaded(object, Put(file.left(length)));
        }
    }
}

TEST_F(DwxTest, CountsAndIndicesTheFileCannotHoldLoadNothing)
{
    // Group count 1, name c and attribute 0; the record count comes from each case.
    const QByteArray oneCircle = Bytes().I32(1).Name("c").I32(0).data;
    const QByteArray noKinds = Model::EmptyGroupSections();
    // Two points, but the face uses index 2, one past the last point.
    const Mesh outside{"m", 0, {{1, 1, 1}, {2, 2, 2}}, {0}, {{0, 1, 2, 0}}};
    Model v201Model;
    const QByteArray v201 = dwxfixture::V201(v201Model);
    Model outsideModel;
    outsideModel.meshes = {outside};

    // In V203 offset 143 is the three-byte point count: 10 header, 16 empty sections, 16 for scale
    // and origin, 4 for the mesh count, 32 name, 4 attribute, 57 zeros and two 16-bit values. The
    // vertex case declares 100000 polyline vertices and writes none.
    const std::pair<const char *, QByteArray> cases[] = {
        {"group count beyond the file", WithSections(Bytes().I32(0x7FFFFFFF).data + noKinds)},
        {"negative group count", WithSections(Bytes().I32(0).I32(-1).I32(0).I32(0).data)},
        {"record count beyond the file", WithSections(oneCircle + Bytes().I32(1000).I32(0).I32(0).I32(0).data)},
        {"negative record count", WithSections(oneCircle + Bytes().I32(-1).I32(0).I32(0).I32(0).data)},
        {"vertex count beyond the file",
         WithSections(Bytes().I32(0).I32(0).I32(1).Name("p").I32(0).I32(1).I32(100000).U8(0).Zeros(24).I32(0).data)},
        {"negative mesh count", Patched(dwxfixture::V204(Model{}), 32, Bytes().I32(-1))},
        {"mesh count beyond the file", Patched(dwxfixture::V204(Model{}), 32, Bytes().I32(1000))},
        {"negative point count", WithMeshTail(Bytes().I32(0).I32(-1).I32(0))},
        {"point count beyond the file", WithMeshTail(Bytes().I32(0).I32(50).I32(0))},
        {"face count beyond the file", WithMeshTail(Bytes().I32(0).I32(0).I32(3).U8(0))},
        {"index at the point count, 204", dwxfixture::V204(outsideModel)},
        {"index at the point count, 203", dwxfixture::V203(outsideModel)},
        {"index at the point count, 202", dwxfixture::V202(outsideModel)},
        {"index at the point count, 201", dwxfixture::V201(outsideModel)},
        {"three-byte count beyond the file", Patched(dwxfixture::V203(outsideModel), 143, Bytes().Uint(0xFFFFFF, 3))},
        {"extra table beyond the file", Patched(v201, 10, Bytes().I32(1000))},
    };
    for (const auto &[what, file] : cases) {
        SCOPED_TRACE(what);
        KlasaDwx object;
        ExpectNothingLoaded(object, Put(file));
    }
}

TEST_F(DwxTest, DamagedFileLeavesALoadedObjectAsItWas)
{
    KlasaDwx object;
    ASSERT_EQ(object.Load(Put(dwxfixture::V203(FullModel()), QStringLiteral("good.dwx"))), 203);
    const QByteArray damaged = dwxfixture::V204(FullModel()).chopped(1);
    EXPECT_EQ(object.Load(Put(damaged, QStringLiteral("bad.dwx"))), 0);
    EXPECT_EQ(object.Version, 203);
    EXPECT_EQ(object.Scale, 2.0f);
    EXPECT_EQ(object.Definicja.MeshAttributes, QList<qint32>{7});
    // The stored (4, 5, 6) divided by the scale 2.
    EXPECT_EQ(object.Definicja.Points.at(0).at(1), P(2.0f, 2.5f, 3.0f));
}

} // namespace
