/*
 * Reads and writes the freedesktop desktop entry files used as links. Writing starts in
 * ComposeApplication or ComposeHandler, which build the Exec value with BuildExec and
 * QuoteExecArgument and escape every string with EscapeValue. WriteEntryFile then saves the result
 * through a confined save file, setting mode 0755 before the commit. Reading goes the other way:
 * DesktopEntry::Read checks the whole file line by line and keeps the unlocalised keys of the
 * "Desktop Entry" group with their escapes undone. Command hands Exec to SplitExec, which undoes
 * the quoting and the env prefix that BuildExec added. WithName edits the bytes of a read entry
 * line by line without rebuilding them from keys.
 */
#include "install/shell_ops_entry.h"

#include "platform/confined_save_file.h"
#include "platform/regular_file.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

#include <sys/stat.h>

namespace desktopentry {

namespace {

// Links are a few lines; anything larger is not one of ours to read.
constexpr qint64 kMaxEntryBytes = 64 * 1024;

// The one group whose keys are read, written and renamed; a readable file must open with it.
const QString kGroup = QStringLiteral("Desktop Entry");

bool IsReserved(QChar c)
{
    // Characters that force double quotes around an Exec argument; an argument without any of
    // them, and not empty, is written bare.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    return reserved.contains(c);
}

// "%%" stands for one '%'; other field codes are left as they are.
QString UndoPercent(const QString &argument)
{
    QString out;
    // Example: "%%f" gives "%f", since the first '%' is copied and its twin skipped; a lone "%f"
    // stays as it is.
    for (qsizetype i = 0; i < argument.size(); ++i) {
        out += argument[i];
        if (argument[i] == u'%' && i + 1 < argument.size() && argument[i + 1] == u'%')
            ++i;
    }
    return out;
}

bool IsKeyChar(QChar c)
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-';
}

// "Key" or "Key[locale]" before the '='; the key alone, or nullopt for a
// line that is no key line.
std::optional<QString> KeyOfLine(const QString &line, QString *value)
{
    // eq <= 0 refuses both a line with no '=' and a line that starts with one.
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0)
        return std::nullopt;
    QString key = line.left(eq).trimmed();
    const qsizetype bracket = key.indexOf(u'[');
    // Only the part before '[' must be letters, digits and '-': "Name[de]=X" keeps "Name[de]" as
    // its key, while "Na me=x" is no key line.
    const QString bare = bracket < 0 ? key : key.left(bracket);
    if (bare.isEmpty() || !std::all_of(bare.begin(), bare.end(), IsKeyChar))
        return std::nullopt;
    if (bracket >= 0 && !key.endsWith(u']'))
        return std::nullopt;
    *value = line.mid(eq + 1).trimmed();
    return key;
}

QStringList LinesOf(const QByteArray &bytes, bool *ok)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    // Any invalid UTF-8 marks the text as unreadable; every '\r' is dropped, so CRLF files split
    // like LF ones.
    QString text = decoder.decode(bytes);
    *ok = !decoder.hasError();
    text.remove(u'\r');
    return text.split(u'\n');
}

bool IsBlankOrComment(const QString &line)
{
    const QString trimmed = line.trimmed();
    return trimmed.isEmpty() || trimmed.startsWith(u'#');
}

bool IsGroupLine(const QString &line)
{
    // A group line must start with '[' in its first column; blanks after the ']' are allowed.
    return line.startsWith(u'[') && line.trimmed().endsWith(u']');
}

} // namespace

QString QuoteExecArgument(const QString &argument)
{
    QString doubled = argument;
    // Every '%' is doubled, quoted or not, so that UndoPercent in SplitExec restores it from
    // either form.
    doubled.replace(u'%', QStringLiteral("%%"));
    // An empty argument falls through to the quoted form and becomes "" so it still counts as a
    // word. Example: 'a b%' becomes "a b%%" in quotes, while '/opt/app' stays bare.
    if (!argument.isEmpty() && std::none_of(argument.begin(), argument.end(), IsReserved))
        return doubled;
    QString quoted = QStringLiteral("\"");
    for (const QChar c : doubled) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return quoted + u'"';
}

namespace {

// GLib checks that the program of Exec exists before it turns "%%" back
// into '%', so it refuses an entry whose program path holds a '%' although
// the entry is right by the Desktop Entry rules. Started through env, which
// it finds, the program gets its path with the '%' restored. env would take
// a path with a '=' for a variable to set, so such a path keeps the plain
// form.
const QString kEnv = QStringLiteral("/usr/bin/env");

bool NeedsEnv(const QString &program)
{
    // Example: "/opt/a%b/run" needs env; "/opt/a%b=c" does not.
    return program.contains(u'%') && !program.contains(u'=');
}

} // namespace

QString BuildExec(const QString &program, const QStringList &arguments)
{
    QStringList words;
    if (NeedsEnv(program))
        words += kEnv;
    words += QuoteExecArgument(program);
    for (const QString &argument : arguments)
        words += QuoteExecArgument(argument);
    // Example: program "/opt/a%b/run" with argument "-x" gives "/usr/bin/env /opt/a%%b/run -x".
    return words.join(u' ');
}

std::optional<QStringList> SplitExec(const QString &exec)
{
    QStringList words;
    qsizetype i = 0;
    const qsizetype n = exec.size();
    while (true) {
        while (i < n && (exec[i] == u' ' || exec[i] == u'\t'))
            ++i;
        if (i >= n)
            break;
        QString word;
        if (exec[i] == u'"') {
            for (++i; i < n && exec[i] != u'"'; ++i) {
                if (exec[i] == u'\\' && i + 1 < n && QStringLiteral("\"`$\\").contains(exec[i + 1]))
                    ++i;
                word += exec[i];
            }
            // Reaching the end while still inside quotes is the unterminated case, which gives
            // nullopt.
            if (i >= n)
                return std::nullopt;
            ++i;
        } else {
            // An unquoted word keeps its backslashes and quote characters exactly as written.
            for (; i < n && exec[i] != u' ' && exec[i] != u'\t'; ++i)
                word += exec[i];
        }
        words += UndoPercent(word);
    }
    // Undoes the prefix from BuildExec: "/usr/bin/env /opt/a%%b/run" reads back as the one word
    // "/opt/a%b/run". The prefix goes only when the next word is a path BuildExec would have
    // prefixed.
    if (words.size() >= 2 && words[0] == kEnv && NeedsEnv(words[1]))
        words.removeFirst();
    return words;
}

QStringList SplitCommandLine(const QString &text)
{
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    // A '"' toggles quoting and is itself dropped: '/a "b c"' gives "/a" and "b c". Because inWord
    // is set, a bare pair "" still yields an empty word.
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            inWord = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (inWord)
                words += word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words += word;
    return words;
}

QString EscapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u' ' && (i == 0 || i == value.size() - 1))
            out += QStringLiteral("\\s");
        else
            out += c;
    }
    return out;
}

QString UnescapeValue(const QString &value)
{
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // A backslash at the very end is copied as it stands; an unknown escape such as "\x" keeps
        // both of its characters.
        if (value[i] != u'\\' || i + 1 >= value.size()) {
            out += value[i];
            continue;
        }
        const QChar next = value[++i];
        if (next == u's')
            out += u' ';
        else if (next == u'n')
            out += u'\n';
        else if (next == u't')
            out += u'\t';
        else if (next == u'r')
            out += u'\r';
        else if (next == u'\\')
            out += u'\\';
        else
            out += QString{u'\\', next};
    }
    return out;
}

std::optional<DesktopEntry> DesktopEntry::Read(const QString &path)
{
    if (QFileInfo(path).isSymLink())
        return std::nullopt;
    const platform::RegularFile file = platform::ReadRegularFile(path, kMaxEntryBytes);
    // A file that was not read whole within kMaxEntryBytes is refused rather than read in part.
    if (file.status != platform::FileRead::Read || !file.whole)
        return std::nullopt;
    bool utf8 = false;
    const QStringList lines = LinesOf(file.bytes, &utf8);
    if (!utf8)
        return std::nullopt;
    DesktopEntry entry;
    entry.bytes_ = file.bytes;
    QString group;
    for (const QString &line : lines) {
        if (IsBlankOrComment(line))
            continue;
        if (IsGroupLine(line)) {
            // first is true only on the first group line, because an empty group name returns at
            // once. Only that first group must be "Desktop Entry"; later groups are allowed, but
            // their keys are skipped.
            const bool first = group.isEmpty();
            group = line.trimmed().mid(1).chopped(1);
            if (group.isEmpty() || (first && group != kGroup))
                return std::nullopt;
            continue;
        }
        QString value;
        const std::optional<QString> key = KeyOfLine(line, &value);
        // A key before any group, or a line that is neither a comment, a group nor a key, makes
        // the whole file unreadable.
        if (!key || group.isEmpty())
            return std::nullopt;
        // Localised keys are skipped, and of duplicate keys the first one wins.
        if (group == kGroup && !key->contains(u'[') && !entry.values_.contains(*key))
            entry.values_.insert(*key, UnescapeValue(value));
    }
    if (!entry.values_.contains(QStringLiteral("Type")))
        return std::nullopt;
    return entry;
}

QStringList DesktopEntry::Command() const
{
    // An Exec with an unterminated quote reads as no command at all.
    return SplitExec(Value(QStringLiteral("Exec"))).value_or(QStringList());
}

namespace {

QByteArray Compose(const QString &name, const QString &exec, const QStringList &extraLines)
{
    // Comment repeats the name; Terminal=false is always appended after any extra lines.
    QStringList lines{QLatin1Char('[') + kGroup + QLatin1Char(']'),
                      QStringLiteral("Type=Application"),
                      QStringLiteral("Version=1.0"),
                      QStringLiteral("Name=") + EscapeValue(name),
                      QStringLiteral("Comment=") + EscapeValue(name),
                      QStringLiteral("Exec=") + EscapeValue(exec)};
    lines += extraLines;
    lines += QStringLiteral("Terminal=false");
    // The lines end with a single newline and are stored as UTF-8.
    return (lines.join(u'\n') + u'\n').toUtf8();
}

} // namespace

QByteArray ComposeApplication(const QString &name, const QString &program, const QStringList &arguments,
                              const QString &workingFolder)
{
    QStringList extra;
    if (!workingFolder.isEmpty())
        extra += QStringLiteral("Path=") + EscapeValue(workingFolder);
    return Compose(name, BuildExec(program, arguments), extra);
}

QByteArray ComposeHandler(const QString &name, const QString &program, const QString &mimeType)
{
    // "%f" is added after BuildExec has doubled every '%', so it stays the only field code in
    // Exec, the one that stands for the opened file; the MimeType list ends with ';'.
    return Compose(name, BuildExec(program, {}) + QStringLiteral(" %f"),
                   {QStringLiteral("MimeType=") + EscapeValue(mimeType) + u';', QStringLiteral("NoDisplay=true")});
}

QByteArray WithName(const QByteArray &bytes, const QString &name)
{
    bool utf8 = false;
    const QStringList lines = LinesOf(bytes, &utf8);
    QStringList out;
    QString group;
    bool named = false;
    qsizetype header = -1;
    // The first Name line is replaced in place, later Name lines and all Name[...] lines are
    // dropped, and keys of other groups or before any group pass through unchanged.
    for (const QString &line : lines) {
        if (IsGroupLine(line)) {
            group = line.trimmed().mid(1).chopped(1);
            if (group == kGroup && header < 0)
                header = out.size();
        }
        QString value;
        const std::optional<QString> key =
            group == kGroup && !IsBlankOrComment(line) ? KeyOfLine(line, &value) : std::nullopt;
        if (key && key->startsWith(QLatin1String("Name[")))
            continue;
        if (key && *key == QLatin1String("Name")) {
            if (!named)
                out += QStringLiteral("Name=") + EscapeValue(name);
            named = true;
            continue;
        }
        out += line;
    }
    // When there is no Name key, one is inserted right after the "[Desktop Entry]" line.
    if (!named && header >= 0)
        out.insert(header + 1, QStringLiteral("Name=") + EscapeValue(name));
    // A final newline leaves an empty last piece after the split, so joining restores it: "a\n"
    // splits into "a" and "" and joins back to "a\n".
    return out.join(u'\n').toUtf8();
}

bool WriteEntryFile(const QString &path, const QByteArray &bytes, const QString &base)
{
    // With no base, the file's own folder confines the save and the path is made absolute; with a
    // base, path is passed as given.
    const platform::ConfinedFolder folder(base.isEmpty() ? QFileInfo(path).absolutePath() : base);
    platform::ConfinedSaveFile file(folder, base.isEmpty() ? QFileInfo(path).absoluteFilePath() : path);
    // The chain stops at the first failing step, so Commit runs only once all bytes are written
    // and flushed and the mode is 0755.
    const bool saved = file.Open() && file.Device().write(bytes) == bytes.size() && file.Device().flush()
                    && ::fchmod(file.Device().handle(), 0755) == 0 && file.Commit();
    if (!saved) {
        qWarning("Desktop entry '%s' not written: %s", qUtf8Printable(path), qUtf8Printable(file.Error()));
        return false;
    }
    // Even after a successful commit, the result is false unless the saved file reads as
    // executable by its owner.
    return QFileInfo(path).permissions().testFlag(QFileDevice::ExeOwner);
}

} // namespace desktopentry
