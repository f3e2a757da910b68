#pragma once

#include "dwx/dwx_records.h"

namespace dwx {

class DwxInput;

// The faces of one mesh group, as every version stores them: the flag bytes
// of all faces, then four indices of `indexWidth` bytes per face. Each face
// gets the points its indices name as corners. An index outside the points,
// like a count the file cannot hold, fails the input.
QList<CfaceF> ReadMeshFaces(DwxInput &in, qint64 faceCount, int indexWidth, const QList<CpunktF> &points);

} // namespace dwx
