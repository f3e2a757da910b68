/*
 * Reads version 204. The float origin follows the version byte, then come the group sections and
 * the mesh groups, whose points are floats and whose counts are 32-bit. Each group's face index
 * width is derived from its point count. OriginTenths is computed from the float origin, so a
 * later 203 rewrite has a header origin.
 */
#include "dwx/klasa_dwx.h"

#include "dwx/dwx_group_sections.h"
#include "dwx/dwx_input.h"
#include "dwx/dwx_layout.h"
#include "dwx/dwx_mesh_faces.h"

namespace {

// Name field, attribute, point count and face count.
constexpr qint64 kMeshGroupMinBytes = dwx::kNameFieldSize + 4 + 4 + 4;
constexpr qint64 kPointBytes = 3 * 4;

void SetTenths(std::array<qint16, 3> &tenths, const CpunktF &origin)
{
    tenths = {dwx::ToTenths(origin.x), dwx::ToTenths(origin.y), dwx::ToTenths(origin.z)};
}

} // namespace

bool KlasaDwx::ParseV204(dwx::DwxInput &in)
{
    EmptyForRead();
    in.Skip(3);
    Version = in.U8();
    SetOrigin({in.F32(), in.F32(), in.F32()});
    SetTenths(OriginTenths, Origin);

    dwx::ReadGroupSections(in, Definicja);

    const qsizetype meshes = in.Count(in.I32(), kMeshGroupMinBytes);
    for (qsizetype g = 0; g < meshes && in.Ok(); ++g) {
        Definicja.MeshNames.append(in.NameField());
        Definicja.MeshAttributes.append(in.I32());
        QList<CpunktF> points(in.Count(in.I32(), kPointBytes));
        for (CpunktF &point : points)
            point = {in.F32(), in.F32(), in.F32()};
        const int indexWidth = dwx::IndexWidth(quint32(points.size()));
        Definicja.Faces.append(dwx::ReadMeshFaces(in, in.I32(), indexWidth, points));
        Definicja.Points.append(std::move(points));
    }

    // Version 204 points are stored unscaled, so Scale is 1 and a 203 rewrite stores each
    // coordinate multiplied by 1.
    Scale = 1.0f;
    SetTenths(OriginTenths, Origin);
    return in.Ok();
}
