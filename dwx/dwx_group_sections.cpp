/*
 * Reads and writes the four group kinds that share one layout, always in the order circles, lines,
 * polylines, arcs. ReadKind and WriteKind frame each kind, while the overloads of ReadRecord,
 * WriteRecord and MinRecordBytes choose between fixed-size blocks and polylines with vertex lists.
 */
#include "dwx/dwx_group_sections.h"

#include "dwx/dwx_input.h"
#include "dwx/dwx_layout.h"
#include "dwx/dwx_output.h"

namespace dwx {

namespace {

// The smallest group header: the 32-byte name field, the attribute and the record count, 40 bytes.
constexpr qint64 kGroupHeaderBytes = kNameFieldSize + 4 + 4;
// A polyline's vertex count, flag byte and 24-byte block: 29 bytes before its vertices.
constexpr qint64 kPolyHeaderBytes = 4 + 1 + 24;
// Four doubles per vertex: three coordinates and one more value.
constexpr qint64 kVertexBytes = 4 * 8;

template <int Size>
constexpr qint64 MinRecordBytes(const DwxBlock<Size> &)
{
    return Size;
}

constexpr qint64 MinRecordBytes(const CPoly &)
{
    return kPolyHeaderBytes;
}

template <int Size>
void ReadRecord(DwxInput &in, DwxBlock<Size> &record)
{
    in.Bytes(record.Bytes.data(), Size);
}

void ReadRecord(DwxInput &in, CPoly &poly)
{
    // The vertex count is checked against 32 bytes per vertex before the list is sized from it.
    const qsizetype vertices = in.Count(in.I32(), kVertexBytes);
    poly.Flag = in.U8();
    in.Bytes(poly.Block.data(), qint64(poly.Block.size()));
    poly.Vertices.resize(vertices);
    for (PolyVertex &vertex : poly.Vertices) {
        // Once the input has failed, the remaining vertices keep their default values.
        if (!in.Ok())
            return;
        vertex.first = {in.F64(), in.F64(), in.F64()};
        vertex.second = in.F64();
    }
}

template <int Size>
void WriteRecord(DwxOutput &out, const DwxBlock<Size> &record)
{
    out.Raw(QByteArrayView(record.Bytes.data(), Size));
}

void WriteRecord(DwxOutput &out, const CPoly &poly)
{
    out.I32(qint32(poly.Vertices.size()));
    out.U8(poly.Flag);
    out.Raw(QByteArrayView(poly.Block.data(), qsizetype(poly.Block.size())));
    for (const PolyVertex &vertex : poly.Vertices) {
        out.F64(vertex.first.x);
        out.F64(vertex.first.y);
        out.F64(vertex.first.z);
        out.F64(vertex.second);
    }
}

template <class Record>
void ReadKind(DwxInput &in, QStringList &names, QList<qint32> &attributes, QList<QList<Record>> &groups)
{
    // Each group takes at least 40 bytes, so e.g. 400 bytes left accept at most 10 groups.
    const qsizetype count = in.Count(in.I32(), kGroupHeaderBytes);
    // All three lists get the full count even if reading stops early, so their lengths stay equal.
    names = QStringList(count);
    attributes = QList<qint32>(count);
    groups = QList<QList<Record>>(count);
    for (qsizetype g = 0; g < count && in.Ok(); ++g) {
        names[g] = in.NameField();
        attributes[g] = in.I32();
        QList<Record> &records = groups[g];
        // A default record is built only to choose the minimum size of its kind.
        records.resize(in.Count(in.I32(), MinRecordBytes(Record{})));
        for (qsizetype r = 0; r < records.size() && in.Ok(); ++r)
            ReadRecord(in, records[r]);
    }
}

template <class Record>
void WriteKind(DwxOutput &out, const QStringList &names, const QList<qint32> &attributes,
               const QList<QList<Record>> &groups)
{
    // Walks by the names, so the attributes and the groups must be at least as long; IsConsistent
    // ensures this.
    out.I32(qint32(names.size()));
    for (qsizetype g = 0; g < names.size(); ++g) {
        out.NameField(names[g]);
        out.I32(attributes[g]);
        out.I32(qint32(groups[g].size()));
        for (const Record &record : groups[g])
            WriteRecord(out, record);
    }
}

} // namespace

bool ReadGroupSections(DwxInput &in, DefinicjaObiektu &d)
{
    // The order of the kinds must match WriteGroupSections.
    ReadKind(in, d.CircleNames, d.CircleAttributes, d.Circles);
    ReadKind(in, d.LineNames, d.LineAttributes, d.Lines);
    ReadKind(in, d.PolyNames, d.PolyAttributes, d.Polylines);
    ReadKind(in, d.ArcNames, d.ArcAttributes, d.Arcs);
    return in.Ok();
}

void WriteGroupSections(DwxOutput &out, const DefinicjaObiektu &d)
{
    WriteKind(out, d.CircleNames, d.CircleAttributes, d.Circles);
    WriteKind(out, d.LineNames, d.LineAttributes, d.Lines);
    WriteKind(out, d.PolyNames, d.PolyAttributes, d.Polylines);
    WriteKind(out, d.ArcNames, d.ArcAttributes, d.Arcs);
}

} // namespace dwx
