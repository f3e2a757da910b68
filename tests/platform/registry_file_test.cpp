/*
 * Tests the text form of the registry store: ParseRegistryText reads an export into a RegistryKey
 * tree under one root name, and SerializeRegistry writes a tree back. Parse fails the test on a
 * parse error but still returns the tree, and ValueAt walks a backslash path to one value,
 * answering type 99 with the data "missing" when the key or value is absent so a comparison fails
 * visibly. The tests cover tolerant reading, errors with their line numbers, linear time on long
 * continuations, and the forms the writer picks for strings and long binary data.
 */
#include "platform/registry_file.h"

#include <gtest/gtest.h>

using platform::RegistryKey;
using platform::RegistryValue;

namespace {

// The only root these texts may name; a key under another root is an error.
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

RegistryKey Parse(const QByteArray &text)
{
    RegistryKey root;
    QString error;
    EXPECT_TRUE(platform::ParseRegistryText(text, kRoot, &root, &error)) << error.toStdString();
    return root;
}

RegistryValue ValueAt(RegistryKey &root, const QString &key, const QString &name)
{
    // SkipEmptyParts drops the empty segments of leading, trailing or doubled backslashes.
    RegistryKey *found = root.Find(key.split(u'\\', Qt::SkipEmptyParts));
    const RegistryValue *value = found ? found->values.Find(name) : nullptr;
    // Returns a copy, so the tree can change or be parsed again after the call.
    return value ? *value : RegistryValue{99, "missing"};
}

} // namespace

TEST(RegistryFile, ReadsRegeditExportsTolerantly)
{
    // CRLF, BOM, comments, wrapped hex lists, hex(N) types, repeated and
    // implied keys, upper-case hex digits.
    const QByteArray text = "\xef\xbb\xbfWindows Registry Editor Version 5.00\r\n\r\n"
                            "; exported\r\n"
                            "[HKEY_CURRENT_USER\\A\\B]\r\n"
                            "\"Bin\"=hex:00,01,\\\r\n"
                            "  FF,10\r\n"
                            "\"Path\"=hex(2):25,00,41,00,25,00,00,00\r\n"
                            "\"Multi\"=hex(7):61,00,00,00,00,00\r\n"
                            "\"Q\"=hex(b):01,00,00,00,00,00,00,00\r\n"
                            "\"N\"=dword:FFFFFFFF\r\n"
                            "[hkey_current_user\\a]\r\n"
                            "@=\"top \\\"q\\\" \\\\\"\r\n"
                            "[HKEY_CURRENT_USER\\A\\B]\r\n"
                            "\"Empty\"=hex:\r\n";
    RegistryKey root = Parse(text);
    // The continued line's indent is skipped and upper-case FF reads as 0xff; hex: gives type 3.
    EXPECT_EQ(ValueAt(root, "A\\B", "Bin"), (RegistryValue{3, QByteArray("\x00\x01\xff\x10", 4)}));
    EXPECT_EQ(ValueAt(root, "A\\B", "Path"), (RegistryValue{2, platform::ToRegistryString("%A%")}));
    // Key and value names match regardless of case.
    EXPECT_EQ(ValueAt(root, "a\\b", "multi").type, 7u);
    EXPECT_EQ(ValueAt(root, "A\\B", "Q").type, 0xbu);
    // dword gives type 4 with four bytes.
    EXPECT_EQ(ValueAt(root, "A\\B", "N"), (RegistryValue{4, QByteArray(4, '\xff')}));
    // An empty hex list is a valid empty binary value.
    EXPECT_EQ(ValueAt(root, "A\\B", "Empty"), (RegistryValue{3, QByteArray()}));
    // @ names the default value, the empty name, and the quoted text has its escaped quotes and
    // backslashes undone.
    EXPECT_EQ(ValueAt(root, "A", ""), (RegistryValue{1, platform::ToRegistryString("top \"q\" \\")}));
    // The lower-case key and the repeated A\B key merge into the keys already read, keeping the
    // first spelling, so the root has one child A.
    EXPECT_EQ(root.subkeys.Names(), QStringList{"A"});

    // Whatever was read is written back and reads the same.
    const QByteArray written = platform::SerializeRegistry(root, kRoot);
    // Parsing the written text and writing it again gives the same bytes, so the writer's output
    // is stable after one round.
    RegistryKey again = Parse(written);
    EXPECT_EQ(platform::SerializeRegistry(again, kRoot), written);
    EXPECT_EQ(ValueAt(again, "A\\B", "Multi"), ValueAt(root, "A\\B", "Multi"));
}

TEST(RegistryFile, ReadsUtf16Files)
{
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Z]\r\n\"K\"=\"\u017c\"\r\n");
    QByteArray bytes("\xff\xfe");
    // The FF FE mark followed by the QString's UTF-16 code units in memory order makes a
    // little-endian UTF-16 file on a little-endian host.
    bytes.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    RegistryKey root = Parse(bytes);
    EXPECT_EQ(ValueAt(root, "Z", "K"), (RegistryValue{1, platform::ToRegistryString(u"\u017c"_qs)}));
}

TEST(RegistryFile, RejectsDamageWithLineNumber)
{
    const QByteArray head = "Windows Registry Editor Version 5.00\n\n";
    const struct {
        QByteArray text;
        const char *error;
    } cases[] = {
        {"", "line 1: missing the line"},
        {"REGEDIT4\n\n[HKEY_CURRENT_USER\\A]\n", "line 1: missing the line"},
        {head + "\"A\"=\"x\"\n", "line 3: value before the first key"},
        {head + "[HKEY_LOCAL_MACHINE\\A]\n", "line 3: key outside HKEY_CURRENT_USER"},
        {head + "[HKEY_CURRENT_USER\\A\n", "line 3: key line without closing bracket"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"x\\n\"\n", "line 4: invalid quoted text"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"x\n", "line 4: invalid quoted text"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"x\" junk\n", "line 4: invalid quoted text"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\\q\"=\"x\"\n", "line 4: invalid value name"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"\"x\"\n", "line 4: expected '='"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=dword:123456789\n", "line 4: invalid dword"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=dword:-1\n", "line 4: invalid dword"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex:0g\n", "line 4: invalid hex byte"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex:00,,01\n", "line 4: invalid hex byte"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex:100\n", "line 4: invalid hex byte"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex(x):00\n", "line 4: invalid value type"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=hex:00,\\", "line 4: continued line at the end"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=-\n", "line 4: unknown value data"},
        {head + "[HKEY_CURRENT_USER\\A\\\\B]\n", "line 3: invalid key name"},
        {head + "[HKEY_CURRENT_USER\\A]\n\"A\"=\"\xc3\x28\"\n", "not valid UTF-8"},
        {head + "[HKEY_CURRENT_USER" + QByteArray("\\k").repeated(platform::kMaxKeyDepth + 1) + "]\n",
         "line 3: key nested too deep"},
        {head + "[HKEY_CURRENT_USER\\" + QByteArray(platform::kMaxKeyNameLength + 1, 'k') + "]\n",
         "line 3: invalid key name"},
    };
    for (const auto &c : cases) {
        RegistryKey root;
        QString error;
        EXPECT_FALSE(platform::ParseRegistryText(c.text, kRoot, &root, &error)) << c.text.toStdString();
        // Only the start of each message is compared, so wording after the fixed prefix may
        // change.
        EXPECT_TRUE(error.startsWith(QLatin1StringView(c.error)))
            << c.text.toStdString() << " -> " << error.toStdString();
    }
}

// A damaged or hostile file may continue one list over a great many lines;
// reading it must stay linear in the file's size.
TEST(RegistryFile, ReadsAVeryLongContinuedHexList)
{
    constexpr int kLines = 200000;
    QByteArray text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Big]\n\"v\"=hex:";
    for (int i = 0; i < kLines; ++i)
        text += "7f,\\\n  ";
    text += "01\n";
    RegistryKey root = Parse(text);
    const RegistryValue value = ValueAt(root, QStringLiteral("Big"), QStringLiteral("v"));
    // Each continued line adds one 0x7f byte, and the final 01 adds one more: 200000 + 1 bytes.
    ASSERT_EQ(value.data.size(), kLines + 1);
    EXPECT_EQ(value.data.count('\x7f'), kLines);
    EXPECT_EQ(value.data.back(), '\x01');
}

TEST(RegistryFile, WritesUnquotableStringsAsHex)
{
    // A string the quoted form cannot carry byte for byte goes out as
    // hex(1), which is still REG_SZ.
    const QByteArray odd("a\0b", 3);
    // Newline, tab, carriage return, a lone surrogate, two strings with their terminators joined,
    // three bytes of odd length, and no bytes at all: none of them can go out as quoted text and
    // read back as the same bytes.
    const QByteArray cases[] = {
        platform::ToRegistryString("two\nlines"),
        platform::ToRegistryString("tab\there"),
        platform::ToRegistryString("cr\r"),
        platform::ToRegistryString(QString(QChar(0xd800))), // lone surrogate
        platform::ToRegistryString("a") + platform::ToRegistryString("b"), // inner NUL
        odd,
        QByteArray(),
    };
    for (const QByteArray &data : cases) {
        RegistryKey root;
        root.Create({"K"}).values.FindOrAdd("S") = RegistryValue{1, data};
        const QByteArray text = platform::SerializeRegistry(root, kRoot);
        EXPECT_TRUE(text.contains("\"S\"=hex(1):")) << text.toStdString();
        RegistryKey again = Parse(text);
        // The read-back value must have type 1 and the very same bytes.
        EXPECT_EQ(ValueAt(again, "K", "S"), (RegistryValue{1, data}));
    }
}

TEST(RegistryFile, WrapsLongHexLikeRegedit)
{
    RegistryKey root;
    QByteArray data;
    // 300 bytes, the char cast wrapping after 255, need many lines at three characters per byte.
    for (int i = 0; i < 300; ++i)
        data.append(static_cast<char>(i));
    root.Create({"K"}).values.FindOrAdd("Blob") = RegistryValue{3, data};
    const QByteArray text = platform::SerializeRegistry(root, kRoot);
    const QList<QByteArray> lines = text.split('\n');
    // More than 10 lines, none over 80 characters, so the writer wraps the list with continuation
    // lines.
    EXPECT_GT(lines.size(), 10);
    for (const QByteArray &line : lines)
        EXPECT_LE(line.size(), 80) << line.toStdString();
    RegistryKey again = Parse(text);
    // The wrapped text reads back to the same bytes.
    EXPECT_EQ(ValueAt(again, "K", "Blob").data, data);
}
