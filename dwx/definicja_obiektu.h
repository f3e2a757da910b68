#pragma once

#include "dwx/dwx_records.h"

#include <QList>
#include <QStringList>

// The geometry of one DWX object, group by group. For each kind the names,
// the attributes and the geometry have one entry per group, entry i of each
// belonging to group i; for meshes both the faces and the points do.
struct DefinicjaObiektu {
    static constexpr float kEmptyLower = 1e38f;
    static constexpr float kEmptyUpper = -1e38f;

    // Kept equal to the origin of the owning KlasaDwx by every reader.
    CpunktF Origin;
    // A bounding box that nothing here computes; no file stores it.
    CpunktF LowerBounds{kEmptyLower, kEmptyLower, kEmptyLower};
    CpunktF UpperBounds{kEmptyUpper, kEmptyUpper, kEmptyUpper};

    QStringList MeshNames;
    QStringList LineNames;
    QStringList CircleNames;
    QStringList PolyNames;
    QStringList ArcNames;

    QList<QList<CfaceF>> Faces;
    QList<QList<CpunktF>> Points;
    QList<vcPoly> Polylines;
    QList<vcCircle> Circles;
    QList<vcLine> Lines;
    QList<vcArc> Arcs;
    vcFN Normals;

    QList<qint32> MeshAttributes;
    QList<qint32> LineAttributes;
    QList<qint32> CircleAttributes;
    QList<qint32> PolyAttributes;
    QList<qint32> ArcAttributes;

    // Empties every group and resets the bounds; the normals stay.
    void Clear();
    // The lists of each kind agree in length, so a writer that walks a kind
    // by its names finds the attribute and geometry of every group.
    bool IsConsistent() const;
};
