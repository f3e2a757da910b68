/*
 * Writes DWX files of versions 201 to 204 byte by byte through Bytes, a little-endian appender
 * whose calls chain. V204 writes its own header. The older versions share a 10-byte header of
 * letters, version and three tenths; OldFile then adds scale, origin floats, mesh count and
 * meshes. AppendMesh writes each mesh in its version's layout. SampleGroupSections builds the
 * bytes of four group kinds together with the DefinicjaObiektu they should load as.
 */
#include "tests/dwx/dwx_fixture.h"

#include <QtEndian>

#include <bit>

namespace dwxfixture {

Bytes &Bytes::Raw(QByteArrayView bytes)
{
    data.append(bytes);
    return *this;
}

Bytes &Bytes::Zeros(int count)
{
    data.append(count, '\0');
    return *this;
}

// Writes the lowest width bytes of value, low first; width 3 serves the counts and indices of
// version 203.
Bytes &Bytes::Uint(quint32 value, int width)
{
    for (int i = 0; i < width; ++i)
        data.append(char((value >> (8 * i)) & 0xFF));
    return *this;
}

Bytes &Bytes::F32(float value)
{
    return Uint(std::bit_cast<quint32>(value), 4);
}

// Low 32 bits first, then the high ones, so all eight bytes are little-endian.
Bytes &Bytes::F64(double value)
{
    const auto bits = std::bit_cast<quint64>(value);
    return Uint(quint32(bits), 4).Uint(quint32(bits >> 32), 4);
}

Bytes &Bytes::Name(QByteArrayView ansiName)
{
    return Raw(ansiName).Zeros(32 - int(ansiName.size()));
}

QByteArray Model::EmptyGroupSections()
{
    // Four zero group counts, in the order circles, lines, polylines, arcs that
    // SampleGroupSections writes.
    return Bytes().I32(0).I32(0).I32(0).I32(0).data;
}

namespace {

enum class Layout { V201, V202, V203, V204 };

void AppendMesh(Bytes &out, const Mesh &mesh, Layout layout)
{
    out.Name(mesh.name).I32(mesh.attribute);
    const qsizetype pointCount = mesh.points.size();
    int width = 4;
    if (layout == Layout::V204) {
        // The index width follows the point count: 3 points give 1 byte, 300 give 2, 70000 give 3.
        width = pointCount <= 0xFF ? 1 : pointCount <= 0xFFFF ? 2 : pointCount <= 0xFFFFFF ? 3 : 4;
        out.I32(qint32(pointCount));
        for (const auto &p : mesh.points)
            out.F32(p[0]).F32(p[1]).F32(p[2]);
        out.I32(qint32(mesh.faces.size()));
    } else {
        width = layout == Layout::V203 ? 3 : 2;
        // Older layouts put 57 zero bytes and two 16-bit ones before the point count, and store
        // each coordinate as a truncated 16-bit integer.
        out.Zeros(57).I16(1).I16(1).Uint(quint32(pointCount), width);
        for (const auto &p : mesh.points)
            out.I16(qint16(p[0])).I16(qint16(p[1])).I16(qint16(p[2]));
        out.Uint(quint32(mesh.faces.size()), width);
    }
    // Flags are written from the flags list, one byte each, ahead of all face indices; nothing
    // here ties their number to the face count.
    for (quint8 flag : mesh.flags)
        out.U8(flag);
    for (const auto &face : mesh.faces) {
        for (quint32 index : face)
            out.Uint(index, width);
    }
}

// Ten bytes: DWX, the version byte and three 16-bit tenths.
Bytes OldHeader(const Model &model, quint8 version)
{
    Bytes out;
    out.Raw("DWX").U8(version).I16(model.tenths[0]).I16(model.tenths[1]).I16(model.tenths[2]);
    return out;
}

QByteArray OldFile(const Model &model, Layout layout, Bytes out)
{
    out.F32(model.scale).F32(model.origin[0]).F32(model.origin[1]).F32(model.origin[2]);
    // Version 203 counts meshes in four bytes; 201 and 202 use one.
    if (layout == Layout::V203)
        out.I32(qint32(model.meshes.size()));
    else
        out.U8(quint8(model.meshes.size()));
    for (const Mesh &mesh : model.meshes)
        AppendMesh(out, mesh, layout);
    return out.data;
}

} // namespace

QByteArray V204(const Model &model)
{
    Bytes out;
    // Sixteen header bytes, so with empty group sections the mesh count sits at offset 32.
    out.Raw("DWX").U8(204).F32(model.origin[0]).F32(model.origin[1]).F32(model.origin[2]);
    out.Raw(model.groupSections).I32(qint32(model.meshes.size()));
    for (const Mesh &mesh : model.meshes)
        AppendMesh(out, mesh, Layout::V204);
    return out.data;
}

QByteArray V203(const Model &model)
{
    return OldFile(model, Layout::V203, OldHeader(model, 203).Raw(model.groupSections));
}

QByteArray V202(const Model &model)
{
    return OldFile(model, Layout::V202, OldHeader(model, 202).Raw(model.groupSections));
}

QByteArray V201(const Model &model, qint32 extraEntries)
{
    // Version 201 has no group sections; the extra table's 4-byte count sits at offset 10, and
    // each entry is two 16-bit values and a double.
    Bytes out = OldHeader(model, 201);
    out.I32(extraEntries);
    for (qint32 i = 0; i < extraEntries; ++i)
        out.I16(qint16(i)).I16(qint16(-i)).F64(i * 0.5);
    return OldFile(model, Layout::V201, out);
}

GroupSections SampleGroupSections()
{
    GroupSections s;
    DefinicjaObiektu &g = s.groups;
    Bytes out;

    CCircle circle;
    for (int i = 0; i < CCircle::kSize; ++i)
        circle.Bytes[i] = quint8(i + 1);
    g.CircleNames = {QString::fromUtf8("okrąg")};
    g.CircleAttributes = {11};
    g.Circles = {{circle, CCircle{}}};
    // Circles: one group named in ANSI bytes, with attribute 11 and two records, the numbered
    // circle and one written as zeros.
    out.I32(1).Name("okr\xB9g").I32(11).I32(2).Raw(QByteArrayView(circle.Bytes)).Zeros(CCircle::kSize);

    g.LineNames = {QStringLiteral("linie")};
    g.LineAttributes = {12};
    g.Lines = {{}};
    // Lines: one group with no records.
    out.I32(1).Name("linie").I32(12).I32(0);

    CPoly poly;
    poly.Flag = 0x5A;
    for (int i = 0; i < 24; ++i)
        poly.Block[i] = quint8(0xF0 - i);
    poly.Vertices = {{{1.5, 2.5, 3.5}, 0.25}, {{-1.0, -2.0, -3.0}, -0.5}};
    g.PolyNames = {QString::fromUtf8("łamana")};
    g.PolyAttributes = {13};
    g.Polylines = {{poly}};
    // Polylines: one group holding one polyline with two vertices, written as its flag byte and 24
    // block bytes.
    out.I32(1).Name("\xB3" "amana").I32(13).I32(1).I32(2).U8(0x5A).Raw(QByteArrayView(poly.Block));
    // Each vertex follows as three coordinates and then its fourth value.
    out.F64(1.5).F64(2.5).F64(3.5).F64(0.25).F64(-1.0).F64(-2.0).F64(-3.0).F64(-0.5);

    CArc arc;
    for (int i = 0; i < CArc::kSize; ++i)
        arc.Bytes[i] = quint8(0x80 + i);
    g.ArcNames = {QString::fromUtf8("łuk")};
    g.ArcAttributes = {14};
    g.Arcs = {{arc}};
    // Arcs: one group holding one arc's raw bytes.
    out.I32(1).Name("\xB3uk").I32(14).I32(1).Raw(QByteArrayView(arc.Bytes));

    s.bytes = out.data;
    return s;
}

Model SmallModel()
{
    Model model;
    model.origin = {12.34f, -12.34f, 0.05f};
    model.groupSections = SampleGroupSections().bytes;
    // The first mesh has three points, so V204 writes its indices as single bytes; the second has
    // no points, flags or faces.
    model.meshes = {
        {"wanna", 5, {{12.7f, -12.7f, 0.4f}, {1, 2, 3}, {-0.5f, 100.25f, 7}}, {3, 4}, {{0, 1, 2, 1}, {2, 2, 0, 0}}},
        {"pusta", -1, {}, {}, {}},
    };
    return model;
}

} // namespace dwxfixture
