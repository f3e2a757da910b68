/*
 * Tests TRegistry, a registry API kept in one regedit-style text file per root. Each test makes
 * its own TestEnvironment, and TRegistry creates, reads and rewrites the store file as values
 * change; the tests check both the API's answers and the file's bytes, modes and inode. Others
 * cover case rules, relative and absolute key paths, reads of the wrong kind, damaged or
 * non-regular store files, leftover temporary files, writers in several processes, and
 * TRegistryBatch, which collects changes into one write at its end.
 */
#include "platform/registry.h"
#include "tests/support/confined_changes.h"
#include "tests/support/non_regular_files.h"
#include "tests/support/test_environment.h"
#include "tests/support/warning_catcher.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using testsupport::ReadFile;
using testsupport::TestEnvironment;
using testsupport::WriteFile;

namespace {

const QString kKey = QStringLiteral("SOFTWARE\\VELDMARK\\Ruvenna6");

// The current user's store file, which tests read to see what reached disk.
QString UserFile()
{
    return platform::RegistryFilePath(HKEY_CURRENT_USER);
}

// Permission bits only, without the file type; a failed stat fails the test and leaves the zeroed
// mode.
unsigned ModeOf(const QString &path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

} // namespace

TEST(Registry, ValuesRoundTripThroughTheFile)
{
    TestEnvironment env;
    // Empty text, quotes and backslashes, letters outside Latin-1 including one outside the BMP,
    // and control characters, each written as a plain and as an expand string.
    const QString strings[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ end\\"),
        QStringLiteral("Za\u017c\u00f3\u0142\u0107 \u65e5\u672c \U0001F600"),
        QStringLiteral("two\nlines\r\tand tab"),
    };
    // The int extremes check that the four-byte dword keeps the sign.
    const int integers[] = {0, 10, -1, INT_MIN, INT_MAX};
    const QByteArray binaries[] = {QByteArray(), QByteArray("\x00\x01\xff", 3), QByteArray(200, '\x5a')};
    {
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        for (int i = 0; i < 5; ++i) {
            reg.WriteString(QStringLiteral("s%1").arg(i), strings[i]);
            reg.WriteExpandString(QStringLiteral("e%1").arg(i), strings[i]);
            reg.WriteInteger(QStringLiteral("i%1").arg(i), integers[i]);
        }
        for (int i = 0; i < 3; ++i)
            reg.WriteBinaryData(QStringLiteral("b%1").arg(i), binaries[i].constData(), binaries[i].size());
        reg.WriteFloat("f", -1.5e-300);
        reg.WriteDateTime("d", 45000.75);
        reg.WriteBool("t", true);
        reg.WriteBool("n", false);
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(reg.ReadString(QStringLiteral("s%1").arg(i)), strings[i]);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("s%1").arg(i)), rdString);
        // Size counts UTF-16 code units plus the terminator, two bytes each: for "plain", (5 + 1)
        // * 2 = 12.
        EXPECT_EQ(reg.GetDataSize(QStringLiteral("s%1").arg(i)), (strings[i].size() + 1) * 2);
        EXPECT_EQ(reg.ReadString(QStringLiteral("e%1").arg(i)), strings[i]);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("e%1").arg(i)), rdExpandString);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("i%1").arg(i)), integers[i]);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("i%1").arg(i)), rdInteger);
        EXPECT_EQ(reg.GetDataSize(QStringLiteral("i%1").arg(i)), 4);
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(reg.ReadBinary(QStringLiteral("b%1").arg(i)), binaries[i]);
        EXPECT_EQ(reg.GetDataType(QStringLiteral("b%1").arg(i)), rdBinary);
        EXPECT_EQ(reg.GetDataSize(QStringLiteral("b%1").arg(i)), binaries[i].size());
    }
    // Exact equality of the doubles shows they round-trip without loss.
    EXPECT_EQ(reg.ReadFloat("f"), -1.5e-300);
    EXPECT_EQ(reg.ReadDateTime("d"), 45000.75);
    EXPECT_TRUE(reg.ReadBool("t"));
    EXPECT_FALSE(reg.ReadBool("n"));
    char buffer[8] = {};
    // ReadBinaryData copies into the caller's buffer and returns the number of bytes copied.
    EXPECT_EQ(reg.ReadBinaryData("b1", buffer, 3), 3);
    EXPECT_EQ(QByteArray(buffer, 3), binaries[1]);
    // A missing value gives size -1 and type rdUnknown instead of throwing.
    EXPECT_EQ(reg.GetDataSize("missing"), -1);
    EXPECT_EQ(reg.GetDataType("missing"), rdUnknown);
}

TEST(Registry, WritesRegeditSyntax)
{
    TestEnvironment env;
    TRegistry reg;
    // Leading and trailing backslashes are dropped; the file shows the key without them.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\VELDMARK\\Ruvenna6\\", true));
    reg.WriteString("Version", "7.0 \"a\\b\" \u00e9");
    reg.WriteInteger("AllowSilentMode", 10);
    reg.WriteBinaryData("LastUpdate", "\x00\x01\xff", 3);
    reg.WriteString("", "default");
    reg.WriteString("Lines", "a\nb");
    // Each parent key gets a bracketed line of its own, values keep their writing order, a dword
    // is eight lower-case hex digits, the non-ASCII letter is UTF-8, the empty name is @, and the
    // string with a newline goes out as hex(1) UTF-16 bytes with its terminator.
    EXPECT_EQ(ReadFile(UserFile()), QByteArray("Windows Registry Editor Version 5.00\n"
                                               "\n"
                                               "[HKEY_CURRENT_USER\\SOFTWARE]\n"
                                               "\n"
                                               "[HKEY_CURRENT_USER\\SOFTWARE\\VELDMARK]\n"
                                               "\n"
                                               "[HKEY_CURRENT_USER\\SOFTWARE\\VELDMARK\\Ruvenna6]\n"
                                               "\"Version\"=\"7.0 \\\"a\\\\b\\\" \xc3\xa9\"\n"
                                               "\"AllowSilentMode\"=dword:0000000a\n"
                                               "\"LastUpdate\"=hex:00,01,ff\n"
                                               "@=\"default\"\n"
                                               "\"Lines\"=hex(1):61,00,0a,00,62,00,00,00\n"
                                               "\n"));
    // The file is private to its owner and so is its folder.
    EXPECT_EQ(ModeOf(UserFile()), 0600u);
    EXPECT_EQ(ModeOf(QFileInfo(UserFile()).path()), 0700u);
    EXPECT_EQ(QFileInfo(UserFile()).fileName(), "HKEY_CURRENT_USER.reg");
}

TEST(Registry, NamesIgnoreCaseAndKeepFirstSpellingAndOrder)
{
    TestEnvironment env;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Software\\Maker", true));
    for (const char *name : {"Zeta", "alpha", "Mid"})
        reg.WriteInteger(name, 1);
    // Writing ALPHA replaces the value named alpha in place, keeping its first spelling and its
    // position in the list.
    reg.WriteString("ALPHA", "second");
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"Zeta", "alpha", "Mid"}));
    EXPECT_EQ(reg.ReadString("Alpha"), "second");
    EXPECT_TRUE(reg.ValueExists("zeta"));
    EXPECT_TRUE(reg.DeleteValue("ZETA"));
    // A name deleted and written again goes to the end, with the new spelling.
    reg.WriteInteger("zeta", 2);
    EXPECT_EQ(reg.GetValueNames(), (QStringList{"alpha", "Mid", "zeta"}));

    for (const char *name : {"Sub2", "sub1"})
        ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\Software\\Maker\\") + name, true));
    // Another spelling opens the existing key, and CurrentPath gives the spelling of the call, not
    // the stored one.
    ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\MAKER\\SUB2", true));
    EXPECT_EQ(reg.CurrentPath(), "SOFTWARE\\MAKER\\SUB2");
    ASSERT_TRUE(reg.OpenKey("\\software\\maker", false));
    // Subkeys keep creation order, not sorted order: Sub2 before sub1.
    EXPECT_EQ(reg.GetKeyNames(), (QStringList{"Sub2", "sub1"}));
    EXPECT_TRUE(ReadFile(UserFile()).contains("[HKEY_CURRENT_USER\\Software\\Maker\\Sub2]"));
}

TEST(Registry, KeysOpenRelativeOrAbsolute)
{
    TestEnvironment env;
    TRegistry reg;
    // OpenKey without create fails on an absent key.
    EXPECT_FALSE(reg.OpenKey("A\\B", false));
    EXPECT_FALSE(reg.KeyExists("A"));
    ASSERT_TRUE(reg.OpenKey("A", true));
    // A path without a leading backslash is relative to the open key; one with it starts at the
    // root.
    ASSERT_TRUE(reg.OpenKey("B", true));
    EXPECT_EQ(reg.CurrentPath(), "A\\B");
    EXPECT_TRUE(reg.KeyExists("\\A\\B"));
    EXPECT_FALSE(reg.KeyExists("B")); // relative to A\B
    reg.WriteInteger("v", 1);
    reg.CloseKey();
    EXPECT_EQ(reg.CurrentPath(), "");
    reg.WriteInteger("onRoot", 2); // no key open: the root itself
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"A"});
    EXPECT_EQ(reg.ReadInteger("onRoot"), 2);
    // A name holding a newline is refused even with create.
    EXPECT_FALSE(reg.OpenKey("bad\nname", true));

    // Changing the root closes the open key, and each root has its own file.
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.RootKey(), HKEY_LOCAL_MACHINE);
    EXPECT_EQ(reg.CurrentPath(), "");
    EXPECT_FALSE(reg.KeyExists("A"));
    ASSERT_TRUE(reg.OpenKey("Machine", true));
    EXPECT_TRUE(QFile::exists(platform::RegistryFilePath(HKEY_LOCAL_MACHINE)));
    // HKEY_CLASSES_ROOT holds nothing here, and a default TRegistry uses HKEY_CURRENT_USER.
    EXPECT_TRUE(TRegistry(HKEY_CLASSES_ROOT).GetKeyNames().isEmpty());
    EXPECT_EQ(TRegistry().RootKey(), HKEY_CURRENT_USER);
}

TEST(Registry, DefaultValueIsTheEmptyName)
{
    TestEnvironment env;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Classes\\.dwx", true));
    reg.WriteString("", "Ruvenna.Document");
    EXPECT_TRUE(reg.ValueExists(""));
    EXPECT_EQ(reg.ReadString(""), "Ruvenna.Document");
    // The default value is listed under the empty name and stored as @.
    EXPECT_EQ(reg.GetValueNames(), QStringList{""});
    EXPECT_TRUE(ReadFile(UserFile()).contains("\n@=\"Ruvenna.Document\"\n"));
}

TEST(Registry, DeleteKeyTakesSubkeysAlong)
{
    TestEnvironment env;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Top\\Mid\\Leaf", true));
    reg.WriteString("x", "y");
    ASSERT_TRUE(reg.OpenKey("\\Top\\Other", true));
    reg.CloseKey();
    // Key names match without case, and the whole subtree goes.
    EXPECT_TRUE(reg.DeleteKey("top\\mid"));
    EXPECT_FALSE(reg.KeyExists("Top\\Mid\\Leaf"));
    // Deleting an absent key returns false instead of throwing.
    EXPECT_FALSE(reg.DeleteKey("Top\\Mid"));
    EXPECT_FALSE(reg.DeleteKey("")); // never the root
    ASSERT_TRUE(reg.OpenKey("Top", false));
    EXPECT_EQ(reg.GetKeyNames(), QStringList{"Other"});
    EXPECT_FALSE(reg.DeleteValue("absent"));

    // A key deleted while open takes no more writes.
    ASSERT_TRUE(reg.OpenKey("Other", false));
    EXPECT_TRUE(TRegistry().DeleteKey("Top"));
    EXPECT_THROW(reg.WriteInteger("v", 1), ERegistryException);
    // After the refused write the deleted key reads as empty.
    EXPECT_TRUE(reg.GetValueNames().isEmpty());
}

TEST(Registry, ReadOnlyKeyRefusesChanges)
{
    TestEnvironment env;
    TRegistry reg;
    // The read-only open never creates, so an absent key fails.
    EXPECT_FALSE(reg.OpenKeyReadOnly("Fixed"));
    ASSERT_TRUE(reg.OpenKey("Fixed", true));
    reg.WriteInteger("v", 5);
    ASSERT_TRUE(reg.OpenKeyReadOnly("\\Fixed"));
    EXPECT_EQ(reg.ReadInteger("v"), 5);
    EXPECT_THROW(reg.WriteInteger("v", 6), ERegistryException);
    EXPECT_THROW(reg.WriteString("w", "x"), ERegistryException);
    // DeleteValue on a read-only key returns false, while the writes above throw.
    EXPECT_FALSE(reg.DeleteValue("v"));
    // Create is refused too while the read-only key is open, and the value stays as it was.
    EXPECT_FALSE(reg.OpenKey("Child", true));
    EXPECT_EQ(reg.ReadInteger("v"), 5);
    EXPECT_TRUE(reg.OpenKey("\\Fixed", false)); // an ordinary open writes again
    reg.WriteInteger("v", 7);
    EXPECT_EQ(reg.ReadInteger("v"), 7);
}

TEST(Registry, ReadsOfTheWrongKindThrow)
{
    TestEnvironment env;
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("K", true));
    reg.WriteString("s", "text");
    reg.WriteInteger("i", 3);
    reg.WriteBinaryData("b4", "abcd", 4);
    reg.WriteFloat("f", 1.0);
    char buffer[8];
    // Each case names a call, and e.what() must be the exact message: missing values give "Failed
    // to get data", wrong kinds "Invalid data type", bad writes "Failed to set data"; 4 bytes read
    // as a float, or an 8-byte float read into a 7-byte buffer, count as the wrong kind.
    const struct {
        const char *what;
        std::function<void()> read;
        const char *message;
    } cases[] = {
        {"ReadInteger missing", [&] { reg.ReadInteger("none"); }, "Failed to get data for 'none'"},
        {"ReadInteger string", [&] { reg.ReadInteger("s"); }, "Invalid data type for 's'"},
        {"ReadBool binary", [&] { reg.ReadBool("b4"); }, "Invalid data type for 'b4'"},
        {"ReadFloat missing", [&] { reg.ReadFloat("none"); }, "Failed to get data for 'none'"},
        {"ReadFloat 4 bytes", [&] { reg.ReadFloat("b4"); }, "Invalid data type for 'b4'"},
        {"ReadDateTime dword", [&] { reg.ReadDateTime("i"); }, "Invalid data type for 'i'"},
        {"ReadString dword", [&] { reg.ReadString("i"); }, "Invalid data type for 'i'"},
        {"ReadBinaryData string", [&] { reg.ReadBinaryData("s", buffer, 8); }, "Invalid data type for 's'"},
        {"ReadBinaryData small", [&] { reg.ReadBinaryData("f", buffer, 7); }, "Invalid data type for 'f'"},
        {"ReadBinary dword", [&] { reg.ReadBinary("i"); }, "Invalid data type for 'i'"},
        {"WriteBinaryData negative", [&] { reg.WriteBinaryData("n", buffer, -1); }, "Failed to set data for 'n'"},
        {"Write bad name", [&] { reg.WriteString("a\nb", "x"); }, "Failed to set data for 'a\nb'"},
    };
    for (const auto &c : cases) {
        try {
            c.read();
            ADD_FAILURE() << c.what << " did not throw";
        } catch (const ERegistryException &e) {
            EXPECT_STREQ(e.what(), c.message) << c.what;
        }
    }
    // Missing values read as nothing where the VCL does so.
    EXPECT_EQ(reg.ReadString("none"), "");
    // A missing value copies nothing and returns 0.
    EXPECT_EQ(reg.ReadBinaryData("none", buffer, 8), 0);
    EXPECT_TRUE(reg.ReadBinary("none").isEmpty());
}

TEST(Registry, ConcurrentWritersLoseNothing)
{
    TestEnvironment env;
    ASSERT_TRUE(TRegistry().OpenKey("Race", true));
    constexpr int kWriters = 2;
    constexpr int kValues = 200;
    // Two forked writers each add 200 names to one key; all 400 must be present afterwards, so
    // each write must merge into the current file rather than replace it with an older copy.
    pid_t children[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        children[w] = ::fork();
        ASSERT_GE(children[w], 0);
        // The child reports through its exit code: 2 if the key did not open, 3 if anything threw.
        if (children[w] == 0) {
            int status = 0;
            try {
                TRegistry reg;
                if (!reg.OpenKey("Race", false))
                    status = 2;
                for (int i = 0; i < kValues && status == 0; ++i)
                    reg.WriteInteger(QStringLiteral("w%1_%2").arg(w).arg(i), i);
            } catch (...) {
                status = 3;
            }
            ::_exit(status);
        }
    }
    for (pid_t child : children) {
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey("Race", false));
    // Every name is counted: a lost update from either writer would show as fewer than 400.
    EXPECT_EQ(reg.GetValueNames().size(), kWriters * kValues);
    for (int w = 0; w < kWriters; ++w)
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("w%1_%2").arg(w).arg(kValues - 1)), kValues - 1);
}

TEST(Registry, DamagedFileReadsEmptyAndIsKeptAside)
{
    TestEnvironment env;
    const QByteArray junk = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\A]\nnot a value\n";
    WriteFile(UserFile(), junk);
    testsupport::WarningCatcher warnings;
    TRegistry reg;
    EXPECT_FALSE(reg.KeyExists("A"));
    EXPECT_FALSE(reg.ValueExists("x"));
    ASSERT_EQ(testsupport::WarningCatcher::Lines().size(), 1); // once per version of the file
    EXPECT_TRUE(testsupport::WarningCatcher::Lines()[0].contains(UserFile()));
    EXPECT_TRUE(testsupport::WarningCatcher::Lines()[0].contains("line 4"));

    EXPECT_FALSE(reg.DeleteValue("x")); // changes nothing, so writes nothing
    EXPECT_FALSE(QFile::exists(UserFile() + ".bad"));
    ASSERT_TRUE(reg.OpenKey("B", true));
    reg.WriteInteger("x", 1);
    // The first write that changes something moves the damaged file aside as .bad, byte for byte,
    // and starts a new store holding only the new key.
    EXPECT_EQ(ReadFile(UserFile() + ".bad"), junk);
    EXPECT_EQ(TRegistry().GetKeyNames(), QStringList{"B"});
    EXPECT_EQ(reg.ReadInteger("x"), 1);
    // The new store still gets mode 0600.
    EXPECT_EQ(ModeOf(UserFile()), 0600u);
}

TEST(Registry, EachDamagedFileIsKeptAsItsOwnCopy)
{
    TestEnvironment env;
    const QByteArray junk[] = {"first damage\n", "second damage\n", "third damage\n"};
    // Each round writes a different damaged store and then a change; the copies take .bad, .bad.1
    // and .bad.2 in turn, so no earlier copy is overwritten.
    for (const QByteArray &bytes : junk) {
        WriteFile(UserFile(), bytes);
        TRegistry reg;
        ASSERT_TRUE(reg.OpenKey("K", true));
    }
    EXPECT_EQ(ReadFile(UserFile() + ".bad"), junk[0]);
    EXPECT_EQ(ReadFile(UserFile() + ".bad.1"), junk[1]);
    EXPECT_EQ(ReadFile(UserFile() + ".bad.2"), junk[2]);
    // Only K remains, since each round started a fresh store.
    EXPECT_EQ(TRegistry().GetKeyNames(), QStringList{"K"});
}

TEST(Registry, TemporaryFilesOfAKilledWriterAreClearedAtTheNextWrite)
{
    TestEnvironment env;
    ASSERT_TRUE(TRegistry().OpenKey("K", true));
    // Six ASCII letters or digits after .tmp. is the form that gets cleared; each kept name
    // differs by length, a dash, a non-ASCII letter, another suffix or another root's file.
    const QString stale = UserFile() + ".tmp.Ab12Cd";
    WriteFile(stale, "half a store");
    // Not ours: other names, and a link of our naming (only regular files go).
    const QString kept[] = {UserFile() + ".tmp.Ab12C", UserFile() + ".tmp.Ab12Cde", UserFile() + ".tmp.Ab-2Cd",
                            UserFile() + QStringLiteral(".tmp.Ab1\u00e9Cd"), UserFile() + ".backup", UserFile() + ".bad",
                            QFileInfo(UserFile()).path() + "/HKEY_LOCAL_MACHINE.reg.tmp.Ab12Cd"};
    for (const QString &path : kept)
        WriteFile(path, "keep");
    const QString target = env.FilePath("target");
    WriteFile(target, "keep");
    const QString link = UserFile() + ".tmp.LINK00";
    ASSERT_TRUE(QFile::link(target, link));

    TRegistry reg;
    EXPECT_TRUE(reg.KeyExists("K")); // reading leaves them
    EXPECT_TRUE(QFile::exists(stale));
    ASSERT_TRUE(reg.OpenKey("K", false));
    // This write removes the stale file of that form and leaves every other file.
    reg.WriteInteger("v", 1);
    EXPECT_FALSE(QFile::exists(stale));
    for (const QString &path : kept)
        EXPECT_EQ(ReadFile(path), "keep") << path.toStdString();
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_EQ(reg.ReadInteger("v"), 1);
    // Nothing of ours is left behind by a write either.
    const QStringList names = QDir(QFileInfo(UserFile()).path()).entryList({"HKEY_CURRENT_USER.reg.tmp.*"}, QDir::Files | QDir::System);
    // The list is in name order and still holds the link, left in place.
    EXPECT_EQ(names, (QStringList{"HKEY_CURRENT_USER.reg.tmp.Ab-2Cd", "HKEY_CURRENT_USER.reg.tmp.Ab12C",
                                  "HKEY_CURRENT_USER.reg.tmp.Ab12Cde", QStringLiteral("HKEY_CURRENT_USER.reg.tmp.Ab1\u00e9Cd"),
                                  "HKEY_CURRENT_USER.reg.tmp.LINK00"}));
}

// Reading one of these as the store would hang (FIFO) or never end (/dev/zero).
TEST(Registry, AStoreThatIsNoRegularFileIsRefusedAndLeftInPlace)
{
    // Each non-regular kind gets a fresh environment; the store must be refused for reading and
    // writing, stay as it was, and never be moved aside as .bad.
    for (const testsupport::StandIn kind : testsupport::kNonRegularStandIns) {
        SCOPED_TRACE(testsupport::StandInName(kind));
        TestEnvironment env;
        testsupport::MakeStandIn(UserFile(), kind);
        testsupport::WarningCatcher warnings;
        TRegistry reg;
        EXPECT_FALSE(reg.KeyExists("A"));
        EXPECT_TRUE(reg.GetKeyNames().isEmpty());
        EXPECT_FALSE(reg.OpenKey("A", true));
        EXPECT_THROW(reg.WriteInteger("v", 1), ERegistryException);
        EXPECT_TRUE(testsupport::HoldsStandIn(UserFile(), kind));
        EXPECT_FALSE(QFile::exists(UserFile() + ".bad"));
        ASSERT_FALSE(testsupport::WarningCatcher::Lines().isEmpty());
        EXPECT_TRUE(testsupport::WarningCatcher::Lines()[0].contains("not a regular file")) << testsupport::WarningCatcher::Lines()[0].toStdString();
    }
}

TEST(Registry, ALinkToARegularStoreIsReadThroughIt)
{
    TestEnvironment env;
    ASSERT_TRUE(TRegistry().OpenKey("Linked", true));
    const QString real = env.FilePath("real.reg");
    // The store is moved away and replaced by a symbolic link to it; reading goes through the link
    // and finds the key.
    ASSERT_TRUE(testsupport::Move(UserFile(), real));
    ASSERT_TRUE(QFile::link(real, UserFile()));
    EXPECT_TRUE(TRegistry().KeyExists("Linked"));
}

// A batch's changes reach the store in one write at its end; a writer in
// another process waits for it and loses nothing, nor does the batch.
TEST(Registry, ABatchIsWrittenAtItsEndWithoutLosingAnotherWriter)
{
    TestEnvironment env;
    ASSERT_TRUE(TRegistry(HKEY_LOCAL_MACHINE).OpenKey(kKey, true));
    // The pipe lets the child start only once the batch holds unwritten changes.
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char byte = 0;
        // The child blocks on the pipe, so its write starts while the batch is open; exit codes 2
        // to 4 tell which step failed.
        int status = ::read(go[0], &byte, 1) == 1 ? 0 : 2;
        try {
            TRegistry reg(HKEY_LOCAL_MACHINE);
            if (status == 0 && reg.OpenKey(kKey, false))
                reg.WriteString(QStringLiteral("Other"), QStringLiteral("from the other process"));
            else
                status = 3;
        } catch (...) {
            status = 4;
        }
        ::_exit(status);
    }
    {
        TRegistryBatch batch(HKEY_LOCAL_MACHINE);
        TRegistry reg(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(kKey + QStringLiteral("\\Facts"), true));
        reg.WriteString(QStringLiteral("Name"), QStringLiteral("batched"));
        reg.WriteInteger(QStringLiteral("~MHz"), 2400);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), QStringLiteral("batched"));
        // Inside the batch the value reads back, but the file does not have it yet.
        EXPECT_FALSE(ReadFile(platform::RegistryFilePath(HKEY_LOCAL_MACHINE)).contains("batched"));
        ASSERT_EQ(::write(go[1], "g", 1), 1);
        // Time for the other writer to reach the store's lock.
        ::usleep(100 * 1000);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ::close(go[0]);
    ::close(go[1]);
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kKey, false));
    // Both the child's value and the batch's values must have reached the file.
    EXPECT_EQ(reg.ReadString(QStringLiteral("Other")), QStringLiteral("from the other process"));
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Facts"), false));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Name")), QStringLiteral("batched"));
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("~MHz")), 2400);
}

// Values written again as they are change nothing, in a batch as outside.
TEST(Registry, ABatchThatChangesNothingLeavesTheFileAlone)
{
    TestEnvironment env;
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    reg.WriteString(QStringLiteral("Name"), QStringLiteral("same"));
    struct stat before {};
    ASSERT_EQ(::stat(QFile::encodeName(platform::RegistryFilePath(HKEY_LOCAL_MACHINE)).constData(), &before), 0);
    {
        // Two batches of one root nest without a refusal.
        TRegistryBatch batch(HKEY_LOCAL_MACHINE);
        TRegistryBatch inner(HKEY_LOCAL_MACHINE);
        TRegistry again(HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(again.OpenKey(kKey, true));
        again.WriteString(QStringLiteral("Name"), QStringLiteral("same"));
    }
    struct stat after {};
    ASSERT_EQ(::stat(QFile::encodeName(platform::RegistryFilePath(HKEY_LOCAL_MACHINE)).constData(), &after), 0);
    // The same inode shows the store file was not replaced when the batches ended.
    EXPECT_EQ(after.st_ino, before.st_ino);
}
