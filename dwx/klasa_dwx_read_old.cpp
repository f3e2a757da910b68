#include "dwx/klasa_dwx.h"

#include "dwx/dwx_group_sections.h"
#include "dwx/dwx_input.h"
#include "dwx/dwx_layout.h"
#include "dwx/dwx_mesh_faces.h"

// Versions 201 to 203: the origin in tenths in the header, a scale ahead of
// the mesh groups, and mesh groups with a reserved block, 16-bit coordinates
// and counts and indices of two bytes (201, 202) or three (203).

namespace {

constexpr qint64 kPointBytes = 3 * 2;
constexpr qint64 kExtraEntryBytes = 12;
// The three origin floats after the scale, which versions 201 and 202 pass over.
constexpr qint64 kOriginFloatBytes = 3 * 4;

CpunktF FromTenths(const std::array<qint16, 3> &tenths, double factor)
{
    return {float(tenths[0] * factor), float(tenths[1] * factor), float(tenths[2] * factor)};
}

} // namespace

void KlasaDwx::ReadHeaderTenths(dwx::DwxInput &in)
{
    in.Skip(3);
    Version = in.U8();
    OriginTenths = {in.I16(), in.I16(), in.I16()};
}

void KlasaDwx::ReadOldMeshes(dwx::DwxInput &in, qint64 meshCount, int countWidth)
{
    const qint64 groupMinBytes = dwx::kNameFieldSize + 4 + dwx::kReservedBlockSize + 2 * countWidth;
    const qsizetype meshes = in.Count(meshCount, groupMinBytes);
    for (qsizetype g = 0; g < meshes && in.Ok(); ++g) {
        Definicja.MeshNames.append(in.NameField());
        Definicja.MeshAttributes.append(in.I32());
        in.Skip(dwx::kReservedBlockSize);
        QList<CpunktF> points(in.Count(in.Unsigned(countWidth), kPointBytes));
        for (CpunktF &point : points) {
            const qint16 x = in.I16();
            const qint16 y = in.I16();
            const qint16 z = in.I16();
            point = {x / Scale, y / Scale, z / Scale};
        }
        Definicja.Faces.append(dwx::ReadMeshFaces(in, in.Unsigned(countWidth), countWidth, points));
        Definicja.Points.append(std::move(points));
    }
}

bool KlasaDwx::ParseV203(dwx::DwxInput &in)
{
    EmptyForRead();
    ReadHeaderTenths(in);
    dwx::ReadGroupSections(in, Definicja);
    Scale = in.F32();
    SetOrigin({in.F32(), in.F32(), in.F32()});
    ReadOldMeshes(in, in.I32(), 3);
    return in.Ok();
}

bool KlasaDwx::ParseV202(dwx::DwxInput &in)
{
    EmptyForRead();
    ReadHeaderTenths(in);
    dwx::ReadGroupSections(in, Definicja);
    SetOrigin({OriginTenths[0] / 10.0f, OriginTenths[1] / 10.0f, OriginTenths[2] / 10.0f});
    Scale = in.F32();
    in.Skip(kOriginFloatBytes);
    ReadOldMeshes(in, in.U8(), 2);
    return in.Ok();
}

bool KlasaDwx::ParseV201(dwx::DwxInput &in)
{
    EmptyForRead();
    ReadHeaderTenths(in);
    const qint32 extraEntries = in.I32();
    if (extraEntries > 0)
        in.Skip(extraEntries * kExtraEntryBytes);
    SetOrigin(FromTenths(OriginTenths, 0.1));
    Scale = in.F32();
    in.Skip(kOriginFloatBytes);
    ReadOldMeshes(in, in.U8(), 2);

    // Version 201 kept its faces relative to the origin; the points stay as
    // stored.
    for (QList<CfaceF> &faces : Definicja.Faces) {
        for (CfaceF &face : faces) {
            for (CpunktF &corner : face.Corners)
                corner = {corner.x - Origin.x, corner.y - Origin.y, corner.z - Origin.z};
        }
    }
    SetOrigin({});
    OriginTenths = {};
    return in.Ok();
}
