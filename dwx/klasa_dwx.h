#pragma once

#include "dwx/definicja_obiektu.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>

class QIODevice;

namespace dwx {
class DwxInput;
}

// One 3D object of a DWX object file: "DWX", a version byte, then named groups
// of meshes, circles, lines, polylines and arcs. Versions 201 to 204 are read;
// version 203 is written, the form that products older than the format's last
// change read.
//
// A file that is damaged in any way (cut short, a count it cannot hold, a face
// index outside its points) loads as nothing: Load returns 0 and the object,
// its version byte included, stays as it was, so a rewrite leaves such a file
// alone.
class KlasaDwx {
public:
    // Receives the messages that the original showed in a message box.
    using MessageSink = std::function<void(const QString &)>;

    static constexpr quint8 kNewVersion = 202;
    static constexpr quint8 kRewriteVersion = 203;

    KlasaDwx();

    // -1 for a missing or unreadable file, one shorter than four bytes or one
    // that does not begin with "DWX"; otherwise the version byte, which is
    // then also stored in Version.
    int ProbeVersion(const QString &path);
    int ProbeVersion(QIODevice &device);

    // Probes, then reads the file with the reader of its version. Returns 0
    // when the probe fails or the file is damaged, otherwise the version byte,
    // also for a version that has no reader (nothing is read then).
    quint8 Load(const QString &path);
    quint8 Load(QIODevice &device);

    // Writes the object as `target` (only 203 is written) and sets Version to
    // it. Writes nothing and returns false for an object without mesh groups,
    // another target, or when WriteV203 fails.
    bool Save(quint8 target, const QString &path);
    // The file Save would write, for a caller that writes it itself; nothing
    // where Save would write nothing.
    std::optional<QByteArray> Encode(quint8 target) const;

    bool ReadV201(const QString &path);
    bool ReadV202(const QString &path);
    bool ReadV203(const QString &path);
    bool ReadV204(const QString &path);

    // Replaces the file at `path` through a temporary file beside it, so a
    // failure leaves the old file whole. Fails without writing when
    // EncodeV203 does or the file cannot be written.
    bool WriteV203(const QString &path);
    // The version 203 file of the object. Nothing when the object's lists
    // disagree in length, a point or face count exceeds three bytes, or a face
    // index is not below its group's point count; each such index is reported
    // as "<index> >= <point count>".
    std::optional<QByteArray> EncodeV203() const;

    // Without a sink, messages go to the warning log.
    void SetMessageSink(MessageSink sink) { showMessage_ = std::move(sink); }

    // Loading and saving leave these as they are.
    std::array<double, 4> Factors{1.0, 1.0, 1.0, 1.0};
    quint8 Version = kNewVersion;
    // The origin as the headers of versions 201 to 203 hold it.
    std::array<qint16, 3> OriginTenths{};
    CpunktF Origin;
    // Versions 201 to 203 store mesh coordinates as coordinate x scale.
    float Scale = 1.0f;
    DefinicjaObiektu Definicja;

private:
    using Parser = bool (KlasaDwx::*)(dwx::DwxInput &);

    static Parser ParserFor(quint8 version);
    bool ReadWith(const QString &path, Parser parser);
    bool ReadWith(QIODevice &device, Parser parser);

    bool ParseV201(dwx::DwxInput &in);
    bool ParseV202(dwx::DwxInput &in);
    bool ParseV203(dwx::DwxInput &in);
    bool ParseV204(dwx::DwxInput &in);

    void EmptyForRead();
    void ReadHeaderTenths(dwx::DwxInput &in);
    void SetOrigin(const CpunktF &origin);
    void ReadOldMeshes(dwx::DwxInput &in, qint64 meshCount, int countWidth);
    bool IndicesBelowPointCounts() const;
    void ShowMessage(const QString &text) const;

    MessageSink showMessage_;
};
