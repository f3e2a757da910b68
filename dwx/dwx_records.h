#pragma once

#include <QList>

#include <QtGlobal>

#include <array>
#include <utility>

// The records of a DWX object's geometry. Only meshes are interpreted; the
// circle, line and arc blocks and the polyline's own block travel between
// file and memory as they stand.

struct CpunktF {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    friend bool operator==(const CpunktF &, const CpunktF &) = default;
};

struct CpunktD {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    friend bool operator==(const CpunktD &, const CpunktD &) = default;
};

// A four-cornered mesh face. Files store only the flag and the indices; the
// corners are copies of the points the indices name, filled in by the readers.
struct CfaceF {
    std::array<CpunktF, 4> Corners{};
    quint8 Flag = 0;
    std::array<qint32, 4> Indices{};
    friend bool operator==(const CfaceF &, const CfaceF &) = default;
};

using PolyVertex = std::pair<CpunktD, double>;

struct CPoly {
    quint8 Flag = 0;
    std::array<quint8, 24> Block{};
    QList<PolyVertex> Vertices;
    friend bool operator==(const CPoly &, const CPoly &) = default;
};

template <int Size>
struct DwxBlock {
    static constexpr int kSize = Size;
    std::array<quint8, Size> Bytes{};
    friend bool operator==(const DwxBlock &, const DwxBlock &) = default;
};

struct CCircle : DwxBlock<56> {};
struct CLine : DwxBlock<48> {};
struct CArc : DwxBlock<72> {};

// A face normal. No file version stores normals.
struct FNormalsD {
    CpunktD Normal;
    friend bool operator==(const FNormalsD &, const FNormalsD &) = default;
};

using vcPoly = QList<CPoly>;
using vcCircle = QList<CCircle>;
using vcLine = QList<CLine>;
using vcArc = QList<CArc>;
using vcFN = QList<FNormalsD>;
