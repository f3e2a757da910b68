/*
 * Loads and saves a KlasaDwx object through a device or a path, where each path overload opens the
 * file and defers to the device overload. ProbeVersion checks the three letters and stores the
 * fourth byte as Version. Load then asks ParserFor for that version's parser and runs it through
 * ReadWith. Saving writes only version 203, through WriteV203 or EncodeV203, and only for an
 * object with mesh groups.
 */
#include "dwx/klasa_dwx.h"

#include "dwx/dwx_input.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

namespace {

constexpr char kLetters[] = {'D', 'W', 'X'};

} // namespace

KlasaDwx::KlasaDwx() = default;

int KlasaDwx::ProbeVersion(const QString &path)
{
    QFile file(path);
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly))
        return -1;
    return ProbeVersion(file);
}

int KlasaDwx::ProbeVersion(QIODevice &device)
{
    char head[4];
    // The seek makes the probe read from the start wherever the device stood, so a device that was
    // already read from can be probed again.
    if (!device.seek(0) || device.read(head, 4) != 4 || QByteArrayView(head, 3) != QByteArrayView(kLetters, 3))
        return -1;
    Version = quint8(head[3]);
    return Version;
}

quint8 KlasaDwx::Load(const QString &path)
{
    QFile file(path);
    if (!QFileInfo::exists(path) || !file.open(QIODevice::ReadOnly))
        return 0;
    return Load(file);
}

quint8 KlasaDwx::Load(QIODevice &device)
{
    // The probe below overwrites Version before ReadWith copies the object. Without this saved
    // byte, a damaged file would leave the probed version in place.
    const quint8 before = Version;
    if (ProbeVersion(device) < 0)
        return 0;
    const Parser parser = ParserFor(Version);
    // A version without a parser keeps the probed byte as Version and reads nothing else; for
    // example, byte 205 makes Load return 205.
    if (!parser)
        return Version;
    if (!ReadWith(device, parser)) {
        Version = before;
        return 0;
    }
    return Version;
}

bool KlasaDwx::Save(quint8 target, const QString &path)
{
    // The write is reached only after both checks pass, and Version changes only once the write
    // has succeeded.
    if (Definicja.Faces.isEmpty() || target != kRewriteVersion || !WriteV203(path))
        return false;
    Version = target;
    return true;
}

std::optional<QByteArray> KlasaDwx::Encode(quint8 target) const
{
    if (Definicja.Faces.isEmpty() || target != kRewriteVersion)
        return std::nullopt;
    return EncodeV203();
}

KlasaDwx::Parser KlasaDwx::ParserFor(quint8 version)
{
    switch (version) {
    case 201:
        return &KlasaDwx::ParseV201;
    case 202:
        return &KlasaDwx::ParseV202;
    case 203:
        return &KlasaDwx::ParseV203;
    case 204:
        return &KlasaDwx::ParseV204;
    default:
        return nullptr;
    }
}

bool KlasaDwx::ReadV201(const QString &path)
{
    // These readers skip the probe, so the layout is chosen by the caller and not by the file's
    // version byte. The parser still stores that byte as Version.
    return ReadWith(path, &KlasaDwx::ParseV201);
}

bool KlasaDwx::ReadV202(const QString &path)
{
    return ReadWith(path, &KlasaDwx::ParseV202);
}

bool KlasaDwx::ReadV203(const QString &path)
{
    return ReadWith(path, &KlasaDwx::ParseV203);
}

bool KlasaDwx::ReadV204(const QString &path)
{
    return ReadWith(path, &KlasaDwx::ParseV204);
}

bool KlasaDwx::ReadWith(const QString &path, Parser parser)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && ReadWith(file, parser);
}

// Reads into a copy and keeps it only when the whole file made sense, so a
// damaged file changes nothing. The copy is cheap: the lists share their data
// until the parser replaces them.
bool KlasaDwx::ReadWith(QIODevice &device, Parser parser)
{
    // Every parser begins by skipping the three letters, so it needs the device at offset 0, even
    // straight after a probe.
    if (!device.seek(0))
        return false;
    // The copy starts from the current object, so fields that no parser sets, such as Factors and
    // the message sink, carry over.
    KlasaDwx next = *this;
    dwx::DwxInput in(device);
    if (!(next.*parser)(in))
        return false;
    *this = std::move(next);
    return true;
}

void KlasaDwx::EmptyForRead()
{
    // Each parser calls this first. The mesh lists are appended to group by group, so a second
    // read would otherwise add to the groups of the first.
    Definicja.Faces.clear();
    Definicja.Points.clear();
    Definicja.MeshNames.clear();
    Definicja.MeshAttributes.clear();
    Definicja.CircleNames.clear();
    Definicja.LineNames.clear();
    Definicja.PolyNames.clear();
}

void KlasaDwx::SetOrigin(const CpunktF &origin)
{
    // The origin is held both here and in Definicja; setting it only through this method keeps the
    // two equal.
    Origin = origin;
    Definicja.Origin = origin;
}

void KlasaDwx::ShowMessage(const QString &text) const
{
    if (showMessage_)
        showMessage_(text);
    else
        qWarning().noquote() << text;
}
