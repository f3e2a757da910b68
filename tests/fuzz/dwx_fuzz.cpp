// Feeds arbitrary bytes to the DWX readers. A file that loads must give a
// consistent object whose faces point inside their points, and that object
// must encode as version 203 and load again with the same groups.
#include "dwx/klasa_dwx.h"

#include <QBuffer>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Aborts instead of throwing, so the fuzzer records any broken expectation as a crash.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every index of every face must fall inside the point list of the same group. For example, group
// 0 with 3 points allows indices 0 to 2 only.
void CheckFaces(const DefinicjaObiektu &d)
{
    for (qsizetype g = 0; g < d.Faces.size(); ++g) {
        for (const CfaceF &face : d.Faces[g]) {
            for (qint32 index : face.Indices)
                Check(index >= 0 && index < d.Points[g].size());
        }
    }
}

// Bit for bit, so that NaN vertices count as carried over.
bool SamePolylines(const QList<vcPoly> &a, const QList<vcPoly> &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype g = 0; g < a.size(); ++g) {
        if (a[g].size() != b[g].size())
            return false;
        for (qsizetype r = 0; r < a[g].size(); ++r) {
            const CPoly &x = a[g][r];
            const CPoly &y = b[g][r];
            // Vertices are compared with memcmp over the whole array, so equal NaN bit patterns
            // match where operator== would not.
            if (x.Flag != y.Flag || x.Block != y.Block || x.Vertices.size() != y.Vertices.size()
                || (!x.Vertices.isEmpty()
                    && std::memcmp(x.Vertices.constData(), y.Vertices.constData(),
                                   size_t(x.Vertices.size()) * sizeof(PolyVertex)) != 0))
                return false;
        }
    }
    return true;
}

// Takes the bytes by value because QBuffer needs an array it can point at. Returns the version
// Load reports.
quint8 LoadBytes(KlasaDwx &object, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    Check(buffer.open(QIODevice::ReadOnly));
    return object.Load(buffer);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    KlasaDwx object;
    // Any message from the reader aborts the run, so inputs that make the reader report anything
    // are counted as findings.
    object.SetMessageSink([](const QString &) { std::abort(); });
    const quint8 version = LoadBytes(object, QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
    // Only 201 to 204 count as loaded; any other return ends the run without checks.
    if (version < 201 || version > 204)
        return 0;
    const DefinicjaObiektu &d = object.Definicja;
    Check(d.IsConsistent());
    CheckFaces(d);
    // An object without faces is not re-encoded.
    if (d.Faces.isEmpty())
        return 0;

    const std::optional<QByteArray> encoded = object.EncodeV203();
    Check(encoded.has_value());
    KlasaDwx again;
    // The encoding must load again and report version 203.
    Check(LoadBytes(again, *encoded) == 203);
    const DefinicjaObiektu &e = again.Definicja;
    // Mesh names are compared by count only; attributes, circles, lines and arcs must be equal.
    Check(e.MeshNames.size() == d.MeshNames.size() && e.MeshAttributes == d.MeshAttributes);
    Check(e.CircleAttributes == d.CircleAttributes && e.Circles == d.Circles && e.Lines == d.Lines);
    Check(SamePolylines(e.Polylines, d.Polylines) && e.Arcs == d.Arcs);
    // For each group, point lists are compared by size only, while face indices and flags must
    // match one for one.
    for (qsizetype g = 0; g < d.Faces.size(); ++g) {
        Check(e.Points[g].size() == d.Points[g].size() && e.Faces[g].size() == d.Faces[g].size());
        for (qsizetype f = 0; f < d.Faces[g].size(); ++f) {
            Check(e.Faces[g][f].Indices == d.Faces[g][f].Indices);
            Check(e.Faces[g][f].Flag == d.Faces[g][f].Flag);
        }
    }
    return 0;
}
