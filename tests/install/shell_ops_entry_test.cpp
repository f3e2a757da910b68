/*
 * Tests the desktop-entry helpers by round trips: an application entry is composed, written with
 * WriteEntryFile, then read back with DesktopEntry::Read and compared with what went in. The tests
 * cover the Exec rules (quoting, percent doubling, splitting after the file's own escapes),
 * Windows-style argument splitting, which files count as desktop entries, renaming with WithName,
 * and escaping blanks at the ends of names. One test hands the written file to gio to show that a
 * real reader starts the program with the same arguments. Another shows that a write through a
 * linked folder is refused.
 */
#include "install/shell_ops_entry.h"
#include "tests/support/confined_changes.h"
#include "tests/support/test_environment.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace desktopentry;
using testsupport::WriteFile;

namespace {

// Arguments that need every rule of the Exec key: blanks, both quotes,
// the shell's characters, backslashes and percent signs.
TEST(DesktopEntryExec, RoundTripThroughTheFile)
{
    // Each list is the program followed by its arguments. The front goes in as the program and
    // mid(1) as the arguments, and the whole list must come back from Command(). The cases include
    // an empty argument, a tab, a line break, a literal "%%" and a percent sign inside the
    // program's path.
    const QStringList cases[] = {
        {QStringLiteral("/opt/Zorv Lumio/Lumio.exe")},
        {QStringLiteral("/p/a\"b'c"), QStringLiteral("50%"), QStringLiteral("%f")},
        {QStringLiteral("/p/$HOME`x`"), QStringLiteral("a\\b"), QStringLiteral("\\\\srv\\share")},
        {QStringLiteral("/plain"), QString(), QStringLiteral("two  blanks"), QStringLiteral(" lead")},
        {QStringLiteral("/p/tab\there"), QStringLiteral("line\nbreak"), QStringLiteral("%%")},
        {QStringLiteral("/p/50% off/prog"), QStringLiteral("x")},
        {QStringLiteral("/p/a=b%/prog")},
    };
    testsupport::TestEnvironment env;
    for (const QStringList &words : cases) {
        // Joining with '|' makes blank and empty arguments visible in a failure message; for
        // example, the fourth case shows as "/plain||two  blanks| lead".
        SCOPED_TRACE(words.join(u'|').toStdString());
        // Every case writes to the same path, so each iteration replaces the previous entry.
        const QString path = env.FilePath(QStringLiteral("link.desktop"));
        ASSERT_TRUE(WriteEntryFile(path, ComposeApplication(QStringLiteral("A name"), words.front(), words.mid(1),
                                                            QStringLiteral("/work dir"))));
        const std::optional<DesktopEntry> entry = DesktopEntry::Read(path);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->Command(), words);
        EXPECT_EQ(entry->Value(QStringLiteral("Path")), QStringLiteral("/work dir"));
        EXPECT_EQ(entry->Value(QStringLiteral("Name")), QStringLiteral("A name"));
        struct stat info {};
        // The mask 07777 drops the file-type bits and keeps the permission, setuid, setgid and
        // sticky bits, so 0755 means executable by everyone with no special bits set.
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0755u);
    }
}

TEST(DesktopEntryExec, QuotingByTheRules)
{
    // Each pair is an argument and its expected Exec form. Double quotes are added only when the
    // argument holds a blank, a quote, a shell character or is empty. A percent sign is doubled
    // whether or not the argument is quoted.
    const struct {
        const char *argument;
        const char *quoted;
    } cases[] = {
        {"/opt/a.exe", "/opt/a.exe"},
        {"/opt/Zorv Lumio/a.exe", "\"/opt/Zorv Lumio/a.exe\""},
        {"50%", "50%%"},
        {"a b%", "\"a b%%\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"$x`y`\\z", "\"\\$x\\`y\\`\\\\z\""},
        {"", "\"\""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument);
        // Trace for "a b%": the percent becomes "%%" and the blank forces quotes, giving "\"a
        // b%%\"". Backslash, dollar, backtick and double quote each get a backslash inside the
        // quotes.
        EXPECT_EQ(QuoteExecArgument(QString::fromUtf8(c.argument)), QString::fromUtf8(c.quoted));
    }
    // An opening quote without a closing one gives no list at all, not a partial one.
    EXPECT_EQ(SplitExec(QStringLiteral("\"unterminated")), std::nullopt);
    // The file's own escapes come first: "\\\\" in the file is one backslash
    // inside a quoted argument.
    EXPECT_EQ(SplitExec(UnescapeValue(QStringLiteral("\"a\\\\\\\\b\" c\\sd"))),
              (QStringList{QStringLiteral("a\\b"), QStringLiteral("c"), QStringLiteral("d")}));
}

// GLib, which the desktops read entries with, starts a program whose path
// holds a percent sign, with the arguments as written.
TEST(DesktopEntryExec, GioLaunchesAProgramWhosePathHoldsAPercentSign)
{
    // findExecutable searches PATH and returns an empty string when gio is absent, so the test
    // stops here with the message rather than failing later.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    ASSERT_FALSE(gio.isEmpty()) << "gio is missing (Debian package libglib2.0-bin; tools/bootstrap installs it)";
    testsupport::TestEnvironment env;
    // The folder holds both a percent sign and a blank. It is the program's folder and the entry's
    // working folder, so both values pass through the escaping.
    const QString folder = env.FilePath(QStringLiteral("50% off/sub"));
    const QString out = env.FilePath(QStringLiteral("out"));
    const QString program = folder + QStringLiteral("/prog");
    // The script writes each argument followed by '|' to "$0.part" and only then renames it to
    // `out`. The polling below therefore never sees a half-written file.
    WriteFile(program, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$0.part\" && mv \"$0.part\" '" + out.toUtf8() + "'\n");
    ASSERT_TRUE(testsupport::SetMode(program, 0700));
    const QString entry = env.FilePath(QStringLiteral("link.desktop"));
    ASSERT_TRUE(WriteEntryFile(entry, ComposeApplication(QStringLiteral("A name"), program,
                                                         {QStringLiteral("x%y"), QStringLiteral("two words")}, folder)));
    QProcess launch;
    launch.start(gio, {QStringLiteral("launch"), entry});
    // gio launch can return before the started program has run, so its exit only shows that the
    // entry was accepted; the output is awaited separately.
    ASSERT_TRUE(launch.waitForFinished(30000));
    EXPECT_EQ(launch.exitCode(), 0) << launch.readAllStandardError().toStdString();
    // At most 300 checks 100 ms apart, about 30 seconds in all.
    for (int i = 0; i < 300 && !QFile::exists(out); ++i)
        QThread::msleep(100);
    // "x%y" arriving intact shows the doubled percent was read back as one. "two words" arriving
    // as one argument shows the quotes held.
    EXPECT_EQ(testsupport::ReadFile(out), "x%y|two words|");
}

TEST(DesktopEntryExec, WindowsArgumentText)
{
    // Blanks separate arguments, and runs of blanks or blanks at either end add nothing. Double
    // quotes group and are dropped even in the middle of a word, so /path:"C:\…" becomes one
    // argument without quotes. A backslash not before a quote stays, and "" yields one empty
    // argument.
    EXPECT_EQ(SplitCommandLine(QStringLiteral(" /product:ZL  /path:\"C:\\Zorv Lumio\" \"\" ")),
              (QStringList{QStringLiteral("/product:ZL"), QStringLiteral("/path:C:\\Zorv Lumio"), QString()}));
}

// Taken together, the cases show what Read accepts: comments and blank lines may come before the
// group, and other groups may follow. A Link type parses. Read refuses a missing Type, a different
// first group, a key before any group, a line without '=', and bytes that are not valid UTF-8.
TEST(DesktopEntryRead, OnlyDesktopEntriesParse)
{
    testsupport::TestEnvironment env;
    const struct {
        const char *name;
        QByteArray bytes;
        bool parses;
    } cases[] = {
        {"good", "# made by hand\n\n[Desktop Entry]\nType=Application\nName[pl]=Nazwa\nName=N\nExec=x\n[Extra]\nA=b\n",
         true},
        {"link type", "[Desktop Entry]\nType=Link\nURL=http://x\n", true},
        {"no type", "[Desktop Entry]\nName=N\nExec=x\n", false},
        {"other first group", "[Other]\nType=Application\n[Desktop Entry]\nType=Application\n", false},
        {"key before group", "Type=Application\n[Desktop Entry]\nType=Application\n", false},
        {"free text", "[Desktop Entry]\nType=Application\nsome notes\n", false},
        {"binary", QByteArray("[Desktop Entry]\nType=Application\nName=") + QByteArray("\xff\xfe"), false},
        {"notes", "Remember to buy milk.\n", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = env.FilePath(QString::fromLatin1(c.name) + QStringLiteral(".desktop"));
        // Each case goes to its own file name, so "good.desktop" is still there for the checks
        // after the loop.
        WriteFile(path, c.bytes);
        EXPECT_EQ(DesktopEntry::Read(path).has_value(), c.parses);
    }
    // Name[pl] comes before Name in the file, yet Value("Name") returns the unlocalised value "N".
    EXPECT_EQ(DesktopEntry::Read(env.FilePath(QStringLiteral("good.desktop")))->Value(QStringLiteral("Name")),
              QStringLiteral("N"));
    ASSERT_TRUE(QFile::link(env.FilePath(QStringLiteral("good.desktop")), env.FilePath(QStringLiteral("l.desktop"))));
    // A symbolic link to a file that parses is itself refused by Read.
    EXPECT_FALSE(DesktopEntry::Read(env.FilePath(QStringLiteral("l.desktop"))));
}

TEST(DesktopEntryRead, NewNameReplacesTheLocalisedOnes)
{
    // Every Name[...] of the Desktop Entry group goes, and Name keeps its place with the new
    // value. The comment line and the Name in group [X] are left as they were.
    const QByteArray before = "# c\n[Desktop Entry]\nName[pl]=Stara\nType=Application\nName=Old\nExec=x\n[X]\nName=keep\n";
    EXPECT_EQ(WithName(before, QStringLiteral("New")),
              QByteArray("# c\n[Desktop Entry]\nType=Application\nName=New\nExec=x\n[X]\nName=keep\n"));
    // With no Name key, one is inserted right after the group header, and the leading blank is
    // written as "\s".
    EXPECT_EQ(WithName("[Desktop Entry]\nType=Application\n", QStringLiteral(" New")),
              QByteArray("[Desktop Entry]\nName=\\sNew\nType=Application\n"));
}

// Readers trim the blanks around a value, so blanks at either end of a name
// are written escaped, whether the entry is made or renamed.
TEST(DesktopEntryRead, NamesKeepTheirBlanks)
{
    testsupport::TestEnvironment env;
    const QString path = env.FilePath(QStringLiteral("n.desktop"));
    // Blanks at either end, a name that is one blank, a double blank inside (which needs no
    // escape) and a trailing tab.
    for (const QString &name : {QStringLiteral(" lead"), QStringLiteral("trail "), QStringLiteral("  both  "),
                                QStringLiteral(" "), QStringLiteral("in  side"), QStringLiteral("tab\t ")}) {
        SCOPED_TRACE(name.toStdString());
        // First the name is given when the entry is composed; in the next step it is set by
        // WithName on an entry composed with another name. Both go to the same path and must read
        // back unchanged.
        ASSERT_TRUE(WriteEntryFile(path, ComposeApplication(name, QStringLiteral("/p"), {}, {})));
        EXPECT_EQ(DesktopEntry::Read(path)->Value(QStringLiteral("Name")), name);
        ASSERT_TRUE(WriteEntryFile(path, WithName(ComposeApplication(QStringLiteral("x"), QStringLiteral("/p"), {}, {}), name)));
        EXPECT_EQ(DesktopEntry::Read(path)->Value(QStringLiteral("Name")), name);
    }
    // Only the end blanks are escaped: " a b " becomes "\sa b\s" and the inner blank stays.
    EXPECT_EQ(EscapeValue(QStringLiteral(" a b ")), QStringLiteral("\\sa b\\s"));
}

} // namespace

namespace {

// An entry whose way from its base folder passes a link to a folder outside
// is not written there: the write fails and says why.
TEST(DesktopEntryFile, NotWrittenThroughALinkedFolder)
{
    testsupport::TestEnvironment env;
    const QString base = env.FilePath(QStringLiteral("applications"));
    const QString outside = env.FilePath(QStringLiteral("outside"));
    QDir().mkpath(base);
    QDir().mkpath(outside);
    // "zorv" inside the base folder is a symbolic link to `outside`, so the target path leaves the
    // base through a link.
    ASSERT_TRUE(QFile::link(outside, base + QStringLiteral("/zorv")));
    // With `base` given as the third argument, the write must fail because the path passes that
    // link.
    EXPECT_FALSE(WriteEntryFile(base + QStringLiteral("/zorv/a.desktop"),
                                ComposeApplication(QStringLiteral("A name"), QStringLiteral("/p"), {}, {}), base));
    // Hidden entries are listed too, so a temporary file left behind by the failed write would
    // also fail the test.
    EXPECT_TRUE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
}

} // namespace
