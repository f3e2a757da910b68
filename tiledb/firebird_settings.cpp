// The embedded engine is found the client library's way: FIREBIRD names a root with firebird.conf
// (Providers must include Engine12, the default) and the plugins; FIREBIRD_LOCK the lock folder,
// which every process opening the same file must share.
#include "tiledb/firebird_settings.h"

#include "environment/my_setup.h"
#include "environment/registry_values.h"
#include "environment/url_table.h"
#include "platform/debug_trace.h"
#include "platform/registry.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>

#include <cctype>

namespace {

// Registry key under the program's key; Load reads every override from it under HKEY_CURRENT_USER.
const QString kSettingsKey = kProgramKey + QStringLiteral("\\Firebird");

// The built-in passwords, scrambled so that they do not stand in the program
// as plain text.
const QString kLocalPasswordDefault = QStringLiteral("D702C4BB9AC9FCA54C");
const QString kRemotePasswordDefault = QStringLiteral("D30D0FD8F954C1B37C");

// Key byte for a position, wrapped modulo 256 by quint8: index 0 gives 0xA7, index 1 gives 0xC6,
// index 8 gives 0x9F (167 + 248 = 415, less 256).
quint8 KeyByte(qsizetype index)
{
    return quint8(0xA7 + 31 * index);
}

void TraceSettings(int line, const QString &text)
{
    DebugTrace(QUILLON_TRACE_UNIT, line, text);
}

QString DefaultPassword(const QString &scrambled)
{
    QString password;
    DescramblePassword(scrambled, &password);
    return password;
}

// False when the value is missing or of another type (traced).
bool ReadText(TRegistry &reg, const QString &name, QString *value)
{
    // Checking existence first keeps a missing value silent; only a value of another type is
    // traced.
    if (!reg.ValueExists(name))
        return false;
    const auto text = ReadStringValue(reg, name);
    if (!text) {
        TraceSettings(__LINE__, QStringLiteral("Firebird setting %1 is not a text; the default stays").arg(name));
        return false;
    }
    *value = *text;
    return true;
}

void ReadPassword(TRegistry &reg, const QString &name, QString *password)
{
    QString scrambled;
    // A value that is absent, not text or not in scrambled form leaves *password untouched, since
    // DescramblePassword writes it only on success.
    if (ReadText(reg, name, &scrambled) && !DescramblePassword(scrambled, password))
        TraceSettings(__LINE__, QStringLiteral("Firebird setting %1 is not a scrambled password; the default stays").arg(name));
}

} // namespace

TFirebirdSettings TFirebirdSettings::Defaults()
{
    TFirebirdSettings settings;
    settings.local = {QStringLiteral("SYSDBA"), DefaultPassword(kLocalPasswordDefault)};
    settings.role = QStringLiteral("EDYTOR");
    settings.remote = {QStringLiteral("SYSDBA"), DefaultPassword(kRemotePasswordDefault)};
    return settings;
}

TFirebirdSettings TFirebirdSettings::Load()
{
    // Starts from the defaults, so every setting absent from the registry keeps its built-in
    // value, and a missing key returns them unchanged.
    TFirebirdSettings settings = Defaults();
    TRegistry reg(HKEY_CURRENT_USER);
    try {
        if (!reg.OpenKeyReadOnly(kSettingsKey))
            return settings;
        ReadText(reg, QStringLiteral("LocalServer"), &settings.localServer);
        ReadText(reg, QStringLiteral("LocalUser"), &settings.local.user);
        ReadPassword(reg, QStringLiteral("LocalPassword"), &settings.local.password);
        ReadText(reg, QStringLiteral("Role"), &settings.role);
        ReadText(reg, QStringLiteral("RemoteUser"), &settings.remote.user);
        ReadPassword(reg, QStringLiteral("RemotePassword"), &settings.remote.password);
        QString hosts;
        ReadText(reg, QStringLiteral("TrustedHosts"), &hosts);
        // TrustedHosts is a semicolon list: "host1 ; ;host2" yields host1 and host2, blanks
        // dropped after trimming.
        for (const auto &host : hosts.split(u';', Qt::SkipEmptyParts))
            if (!host.trimmed().isEmpty())
                settings.trustedHosts << host.trimmed();
    } catch (const ERegistryException &error) {
        // A registry failure ends reading; settings already overridden stay, the rest keep their
        // defaults.
        TraceSettings(__LINE__, error.Message());
    }
    return settings;
}

QString ScramblePassword(const QString &password)
{
    // Each UTF-8 byte is XORed with the key byte of its position and written as two upper-case hex
    // digits, so a three-byte password becomes six characters.
    QByteArray bytes = password.toUtf8();
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(bytes[i]) ^ KeyByte(i));
    return QString::fromLatin1(bytes.toHex().toUpper());
}

bool DescramblePassword(const QString &scrambled, QString *password)
{
    const QByteArray hex = scrambled.toLatin1();
    // An odd length or a character outside Latin-1 fails before any byte is decoded.
    if (hex.size() % 2 != 0 || QString::fromLatin1(hex) != scrambled)
        return false;
    for (char c : hex)
        if (!std::isxdigit(static_cast<unsigned char>(c)))
            return false;
    QByteArray bytes = QByteArray::fromHex(hex);
    // XOR with the same key byte per position undoes ScramblePassword; *password is written only
    // on this path.
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(quint8(bytes[i]) ^ KeyByte(i));
    *password = QString::fromUtf8(bytes);
    return true;
}

namespace {

QString LocalFilePath(const QString &path)
{
    return QFileInfo(path).absoluteFilePath();
}

// The client library reads a colon as the end of a server's name (and a
// scheme's "://" as a protocol), whatever stands before it; a local file
// never needs one on this system.
QString LocalPathRefusal(const QString &path, const QString &localServer)
{
    if (path.isEmpty())
        return QStringLiteral("The local database path is empty");
    if (path.contains(u':'))
        return QStringLiteral("The local database path '%1' would be read as a server's database").arg(path);
    if (localServer.isEmpty())
        return {};
    static const QStringList loopback = {QStringLiteral("localhost"), QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    const QString host = FirebirdHostOf(localServer + QStringLiteral("/x.fdb"));
    // The comparison ignores letter case; an empty host, from a server string FirebirdHostOf finds
    // no host in, is refused.
    if (!loopback.contains(host, Qt::CaseInsensitive))
        return QStringLiteral("The local server '%1' is not on this machine").arg(localServer);
    return {};
}

} // namespace

TFirebirdTarget ResolveFirebirdPath(const QString &path, const QString &localServer)
{
    TFirebirdTarget target;
    QString rest = path;
    rest.remove(QStringLiteral("fdb://"), Qt::CaseSensitive);
    target.remote = rest != path;
    if (target.remote) {
        target.databaseName = rest;
        target.host = FirebirdHostOf(rest);
    } else {
        target.refusal = LocalPathRefusal(path, localServer);
        // A local name is the local server prefix followed by the absolute path, so "localhost:"
        // and "/data/a.fdb" give "localhost:/data/a.fdb"; a refused path keeps its raw text.
        target.databaseName = localServer + (target.refusal.isEmpty() ? LocalFilePath(path) : path);
    }
    return target;
}

namespace {

// "host/port" or "host" of the legacy syntax; a bracketed IPv6 address keeps
// its brackets out.
QString HostWithoutPort(QString host)
{
    // "[::1]/3050" gives ::1; "[]" or an unclosed bracket gives empty.
    if (host.startsWith(u'[')) {
        const qsizetype end = host.indexOf(u']');
        return end > 1 ? host.mid(1, end - 1) : QString();
    }
    const qsizetype slash = host.indexOf(u'/');
    return slash >= 0 ? host.left(slash) : host;
}

} // namespace

QString FirebirdHostOf(const QString &connectionString)
{
    static const QStringList schemes = {QStringLiteral("inet://"), QStringLiteral("inet4://"), QStringLiteral("inet6://")};
    for (const auto &scheme : schemes) {
        if (!connectionString.startsWith(scheme, Qt::CaseInsensitive))
            continue;
        const QString rest = connectionString.mid(scheme.size());
        if (rest.startsWith(u'[')) {
            const qsizetype end = rest.indexOf(u']');
            return end > 1 ? rest.mid(1, end - 1) : QString();
        }
        const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("[:/]")));
        return end > 0 ? rest.left(end) : QString();
    }
    // Absolute paths and any other scheme name no host.
    if (connectionString.startsWith(u'/') || connectionString.startsWith(u'\\') || connectionString.contains(QStringLiteral("://")))
        return {};
    qsizetype colon = connectionString.indexOf(u':');
    // For a bracketed IPv6 host the colon is the first one after the closing bracket: "[::1]:/db"
    // gives [::1], stripped to ::1 below.
    if (connectionString.startsWith(u'[')) {
        const qsizetype end = connectionString.indexOf(u']');
        colon = end > 0 ? connectionString.indexOf(u':', end) : -1;
    }
    // One letter before the colon is a drive.
    if (colon <= 1)
        return {};
    const QString host = connectionString.left(colon);
    // A backslash before the colon is taken as a path, giving no host.
    if (host.contains(u'\\'))
        return {};
    // "srv/3050:/db.fdb" reaches here as srv/3050 and yields srv.
    return HostWithoutPort(host);
}

bool MayReceiveRemoteAccount(const QString &host, const TFirebirdSettings &settings)
{
    // An empty host never qualifies; otherwise the update server's host or a trusted host matches,
    // letter case ignored.
    if (host.isEmpty())
        return false;
    const QString updateHost = QUrl(UpdateServerBase()).host();
    if (host.compare(updateHost, Qt::CaseInsensitive) == 0)
        return true;
    return settings.trustedHosts.contains(host, Qt::CaseInsensitive);
}
