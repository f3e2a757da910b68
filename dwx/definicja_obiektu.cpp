/*
 * Resets an object's geometry and checks, before it is written, that its per-group lists agree in
 * length.
 */
#include "dwx/definicja_obiektu.h"

namespace {

template <class Geometry>
bool SameLength(const QStringList &names, const QList<qint32> &attributes, const QList<Geometry> &geometry)
{
    return attributes.size() == names.size() && geometry.size() == names.size();
}

} // namespace

void DefinicjaObiektu::Clear()
{
    // The bounds return to their empty sentinels; Origin and Normals are left as they are.
    LowerBounds = {kEmptyLower, kEmptyLower, kEmptyLower};
    UpperBounds = {kEmptyUpper, kEmptyUpper, kEmptyUpper};
    for (QStringList *names : {&MeshNames, &LineNames, &CircleNames, &PolyNames, &ArcNames})
        names->clear();
    for (QList<qint32> *attributes :
         {&MeshAttributes, &LineAttributes, &CircleAttributes, &PolyAttributes, &ArcAttributes})
        attributes->clear();
    Faces.clear();
    Points.clear();
    Polylines.clear();
    Circles.clear();
    Lines.clear();
    Arcs.clear();
}

bool DefinicjaObiektu::IsConsistent() const
{
    // Meshes also need one point list per face list.
    return SameLength(MeshNames, MeshAttributes, Faces) && Points.size() == Faces.size()
        && SameLength(CircleNames, CircleAttributes, Circles) && SameLength(LineNames, LineAttributes, Lines)
        && SameLength(PolyNames, PolyAttributes, Polylines) && SameLength(ArcNames, ArcAttributes, Arcs);
}
