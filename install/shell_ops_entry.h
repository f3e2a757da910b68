#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

// The freedesktop desktop entry files that stand for the program's shell
// links: writing them, reading them back, and the quoting of their Exec line.
namespace desktopentry {

// The Exec key's quoting: an argument with a reserved character (blank,
// quote, backslash, "$", ...) is put in double quotes with '"', '`', '$' and
// '\' escaped; '%' is doubled everywhere.
QString QuoteExecArgument(const QString &argument);
// A program whose path holds a '%' (and no '=') is started through
// "/usr/bin/env": GLib refuses an entry whose program reads "%%" unexpanded.
QString BuildExec(const QString &program, const QStringList &arguments);
// The arguments of an Exec value (string escapes already undone), '%%'
// read as '%', without the "/usr/bin/env" that BuildExec put before a
// program; nullopt for an unterminated quote.
std::optional<QStringList> SplitExec(const QString &exec);

// A Windows-style argument text ("/a "b c"") split into its words.
QStringList SplitCommandLine(const QString &text);

// String values as the entry files hold them: "\\", "\n", "\t", "\r",
// and "\s" for a blank at either end, which readers would otherwise trim.
QString EscapeValue(const QString &value);
QString UnescapeValue(const QString &value);

// The keys of the "Desktop Entry" group of a file, without localised ones.
class DesktopEntry {
public:
    // nullopt unless `path` is a regular file (not a symbolic link) of a few
    // kilobytes, in UTF-8, whose first group is "Desktop Entry" with a Type,
    // and every line of which is a comment, a group or a key.
    static std::optional<DesktopEntry> Read(const QString &path);
    QString Value(const QString &key) const { return values_.value(key); }
    // Program and arguments of the Exec key; empty when it has none.
    QStringList Command() const;
    // The file as read.
    const QByteArray &Bytes() const { return bytes_; }

private:
    QMap<QString, QString> values_;
    QByteArray bytes_;
};

// An application entry named `name` that starts `program` with `arguments`
// in `workingFolder` (no Path key when empty).
QByteArray ComposeApplication(const QString &name, const QString &program, const QStringList &arguments,
                              const QString &workingFolder);
// A hidden application entry that opens files of `mimeType` with
// `program`, the file passed as its one argument.
QByteArray ComposeHandler(const QString &name, const QString &program, const QString &mimeType);
// `bytes` with the shown name replaced by `name` (localised names dropped).
QByteArray WithName(const QByteArray &bytes, const QString &name);

// Writes the file beside its place and renames it over; mode 0755, which
// desktops ask of a launcher they are to trust. The path is reached from
// `base` (by default the file's own folder) with no symbolic link followed;
// a refusal gives false and a warning that says why.
bool WriteEntryFile(const QString &path, const QByteArray &bytes, const QString &base = {});

} // namespace desktopentry
