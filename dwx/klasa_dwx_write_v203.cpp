/*
 * Builds and writes the version 203 file. EncodeV203 first checks that the object's lists agree,
 * that the counts fit three bytes and that every index is below its point count. It then writes
 * the header, the group sections, the scale, the float origin and each mesh group. WriteV203
 * passes the bytes to a confined write in the target's folder.
 */
#include "dwx/klasa_dwx.h"

#include "dwx/dwx_group_sections.h"
#include "dwx/dwx_layout.h"
#include "dwx/dwx_output.h"
#include "platform/confined_save_file.h"

#include <QFileInfo>

namespace {

bool CountsFitThreeBytes(const DefinicjaObiektu &d)
{
    // Points[g] is indexed by face group; this relies on IsConsistent having been checked first in
    // EncodeV203.
    for (qsizetype g = 0; g < d.Faces.size(); ++g) {
        if (d.Points[g].size() > qsizetype(dwx::kMaxThreeByteValue)
            || d.Faces[g].size() > qsizetype(dwx::kMaxThreeByteValue))
            return false;
    }
    return true;
}

qint16 Stored(float coordinate, float scale)
{
    // For example, coordinate 1.25 with scale 100 is stored as 125, and ReadOldMeshes divides by
    // Scale to get 1.25 back.
    return dwx::TruncateToInt16(double(coordinate) * double(scale));
}

void WriteMeshGroup(dwx::DwxOutput &out, const DefinicjaObiektu &d, qsizetype g, float scale)
{
    out.NameField(d.MeshNames[g]);
    out.I32(d.MeshAttributes[g]);
    out.Zeros(dwx::kReservedZeroBytes);
    out.I16(1);
    out.I16(1);
    const QList<CpunktF> &points = d.Points[g];
    out.Unsigned(quint32(points.size()), 3);
    for (const CpunktF &point : points) {
        out.I16(Stored(point.x, scale));
        out.I16(Stored(point.y, scale));
        out.I16(Stored(point.z, scale));
    }
    const QList<CfaceF> &faces = d.Faces[g];
    out.Unsigned(quint32(faces.size()), 3);
    // All flags come first, then four three-byte indices per face: two faces take 2 flag bytes
    // followed by 24 index bytes.
    for (const CfaceF &face : faces)
        out.U8(face.Flag);
    for (const CfaceF &face : faces) {
        for (qint32 index : face.Indices)
            out.Unsigned(quint32(index), 3);
    }
}

} // namespace

// An index that is not below its point count would send the older products
// outside the point list, so such a model is reported and not written.
bool KlasaDwx::IndicesBelowPointCounts() const
{
    bool allBelow = true;
    for (qsizetype g = 0; g < Definicja.Faces.size(); ++g) {
        const quint32 pointCount = quint32(Definicja.Points[g].size());
        for (const CfaceF &face : Definicja.Faces[g]) {
            for (qint32 index : face.Indices) {
                // The unsigned cast also makes a negative index fail: -1 becomes 4294967295.
                if (quint32(index) >= pointCount) {
                    ShowMessage(QStringLiteral("%1 >= %2").arg(quint32(index)).arg(pointCount));
                    // The loop goes on instead of returning, so every bad index is reported.
                    allBelow = false;
                }
            }
        }
    }
    return allBelow;
}

std::optional<QByteArray> KlasaDwx::EncodeV203() const
{
    // The checks run in this order because the later two index Points by face group and so need
    // consistent lists.
    if (!Definicja.IsConsistent() || !CountsFitThreeBytes(Definicja) || !IndicesBelowPointCounts())
        return std::nullopt;

    dwx::DwxOutput out;
    out.Raw("DWX");
    out.U8(kRewriteVersion);
    for (qint16 tenths : OriginTenths)
        out.I16(tenths);
    dwx::WriteGroupSections(out, Definicja);
    out.F32(Scale);
    out.F32(Origin.x);
    out.F32(Origin.y);
    out.F32(Origin.z);
    out.I32(qint32(Definicja.MeshNames.size()));
    for (qsizetype g = 0; g < Definicja.MeshNames.size(); ++g)
        WriteMeshGroup(out, Definicja, g, Scale);
    return out.Data();
}

bool KlasaDwx::WriteV203(const QString &path)
{
    const std::optional<QByteArray> bytes = EncodeV203();
    if (!bytes)
        return false;
    const QFileInfo info(path);
    // The folder and the file are both made absolute, so a relative path lands in the same folder
    // it names.
    return platform::WriteConfined(platform::ConfinedFolder(info.absolutePath()), info.absoluteFilePath(), *bytes);
}
