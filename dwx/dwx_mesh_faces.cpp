/*
 * Reads the faces of one mesh group and takes their corners from the group's points.
 */
#include "dwx/dwx_mesh_faces.h"

#include "dwx/dwx_input.h"

namespace dwx {

QList<CfaceF> ReadMeshFaces(DwxInput &in, qint64 faceCount, int indexWidth, const QList<CpunktF> &points)
{
    // Each face takes one flag byte and four indices, e.g. 9 bytes with 2-byte indices.
    const qsizetype count = in.Count(faceCount, 1 + 4 * qint64(indexWidth));
    QList<quint8> flags(count);
    in.Bytes(flags.data(), count);
    QList<CfaceF> faces(count);
    for (qsizetype f = 0; f < count && in.Ok(); ++f) {
        CfaceF &face = faces[f];
        face.Flag = flags[f];
        for (int corner = 0; corner < 4; ++corner) {
            const quint32 index = in.Unsigned(indexWidth);
            // An index outside the points fails the input and leaves the rest of the face unset.
            if (index >= quint64(points.size())) {
                in.Fail();
                break;
            }
            face.Indices[corner] = qint32(index);
            face.Corners[corner] = points[index];
        }
    }
    return faces;
}

} // namespace dwx
