#pragma once

#include "dwx/definicja_obiektu.h"

#include <QByteArray>
#include <QList>

#include <array>

// DWX files built field by field, independently of the library's writer, so
// that tests can state the layouts byte for byte. Free of test-framework code:
// the fuzz seed generator builds its seeds from it too.
namespace dwxfixture {

class Bytes {
public:
    Bytes &Raw(QByteArrayView bytes);
    Bytes &Zeros(int count);
    Bytes &Uint(quint32 value, int width);
    Bytes &U8(quint8 value) { return Uint(value, 1); }
    Bytes &I16(qint16 value) { return Uint(quint16(value), 2); }
    Bytes &I32(qint32 value) { return Uint(quint32(value), 4); }
    Bytes &F32(float value);
    Bytes &F64(double value);
    // A 32-byte name field: the bytes, then zeros.
    Bytes &Name(QByteArrayView ansiName);

    QByteArray data;
};

struct Mesh {
    QByteArray name; // in the ANSI code page
    qint32 attribute = 0;
    // Floats in version 204; the stored 16-bit values in older versions.
    QList<std::array<float, 3>> points;
    QList<quint8> flags; // one per face
    QList<std::array<quint32, 4>> faces;
};

struct Model {
    std::array<float, 3> origin{};  // version 204 header; the floats after the scale in 202, 203
    std::array<qint16, 3> tenths{}; // header of 201 to 203
    float scale = 1.0f;
    QByteArray groupSections = EmptyGroupSections(); // versions 202 to 204
    QList<Mesh> meshes;

    static QByteArray EmptyGroupSections();
};

QByteArray V204(const Model &model);
QByteArray V203(const Model &model);
QByteArray V202(const Model &model);
// `extraEntries` entries of 12 bytes follow the header.
QByteArray V201(const Model &model, qint32 extraEntries = 0);

// One group of each kind besides meshes, with names in Polish letters: the
// section bytes and the groups they hold.
struct GroupSections {
    QByteArray bytes;
    DefinicjaObiektu groups;
};
GroupSections SampleGroupSections();

// A version 204 model with the sample groups, a mesh of three points and two
// faces, and an empty mesh.
Model SmallModel();

} // namespace dwxfixture
