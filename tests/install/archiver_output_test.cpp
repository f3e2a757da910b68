/*
 * Checks two readers of archiver output: ParseArchiveListing, which turns a listing of
 * blank-line-separated "Key = value" blocks into entries and marks each one as a folder or with a
 * refusal, and ArchiverProgress, which follows a progress line that is redrawn with backspaces and
 * may be split across chunks. The listing test runs a table of cases through a fixed two-entry
 * listing, and the progress test feeds chunks in the order the archiver writes them.
 */
#include "install/archiver_output.h"

#include <gtest/gtest.h>

namespace installtest {
namespace {

// Builds one listing block with a fixed size of 12 and a packed size of 9. The `extra` lines go
// after Attributes, and the trailing CRC line plus an empty line close the block.
QByteArray Entry(const char *path, const char *attributes, const char *extra = "")
{
    return QByteArray("Path = ") + path + "\nSize = 12\nPacked Size = 9\nAttributes = " + attributes + "\n" + extra
         + "CRC = 0\n\n";
}

TEST(ArchiverOutputTest, ListingEntriesAreVetted)
{
    struct Case {
        const char *what;
        QByteArray text;
        bool folder;
        const char *refusal;
    };
    // Each case holds the text of one entry, whether it should parse as a folder, and its expected
    // refusal; an empty refusal means the entry is accepted.
    const Case cases[] = {
        {"file", Entry("a/b.txt", "A -rw-r--r--"), false, ""},
        {"file without Unix mode", Entry("b.txt", "A"), false, ""},
        {"folder", Entry("dir", "D drwxr-xr-x"), true, ""},
        {"folder by letter", Entry("dir", "D"), true, ""},
        {"folder by field", Entry("dir", "", "Folder = +\n"), true, ""},
        {"parent", Entry("../x", "A -rw-r--r--"), false, "unsafe name"},
        {"parent inside", Entry("a/../../x", "A"), false, "unsafe name"},
        {"absolute", Entry("/etc/x", "A"), false, "unsafe name"},
        {"drive", Entry("C:\\x", "A"), false, "unsafe name"},
        {"backslash parent", Entry("a\\..\\..\\x", "A"), false, "unsafe name"},
        {"empty", Entry("", "A"), false, "unsafe name"},
        {"symbolic link", Entry("l", "A lrwxrwxrwx"), false, "link"},
        {"named link", Entry("l", "A", "Symbolic Link = /etc\n"), false, "link"},
        {"hard link", Entry("h", "A", "Hard Link = other\n"), false, "link"},
        {"character device", Entry("c", "A crw-rw-rw-"), false, "device or special file"},
        {"fifo", Entry("p", "A prw-r--r--"), false, "device or special file"},
        // A tar package: no Attributes, the type under Mode and the header's flag.
        {"tar file", Entry("f", "", "Mode = -rw-r--r--\nCharacteristics = 0 GNU ASCII\n"), false, ""},
        {"tar folder", Entry("d", "", "Mode = drwxr-xr-x\nCharacteristics = 5 GNU ASCII\n"), true, ""},
        {"tar fifo", Entry("p", "", "Mode = prw-r--r--\nCharacteristics = 6 GNU ASCII\n"), false, "device or special file"},
        {"tar device", Entry("c", "", "Mode = crw-r--r--\nCharacteristics = 3 POSIX ASCII\n"), false, "device or special file"},
        {"tar link with a size", Entry("l", "", "Mode = lrw-r--r--\nSymbolic Link = \nCharacteristics = 2 POSIX ASCII\n"),
         false, "link"},
        {"tar flag alone", Entry("p", "", "Mode = -rw-r--r--\nCharacteristics = 6 GNU ASCII\n"), false,
         "device or special file"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A plain "first" entry is put in front so that the case entry is always the second. This
        // shows that a refusal stays with its own entry and does not spread to the one before it.
        const auto entries = ParseArchiveListing(Entry("first", "A") + c.text);
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), 2u);
        EXPECT_TRUE((*entries)[0].refusal.isEmpty());
        EXPECT_EQ((*entries)[1].folder, c.folder);
        EXPECT_EQ((*entries)[1].refusal, QLatin1String(c.refusal));
        // Refused entries still carry their parsed size of 12.
        EXPECT_EQ((*entries)[1].size, 12);
    }
}

TEST(ArchiverOutputTest, TextThatIsNoListingIsRefused)
{
    // A line without " = " inside an entry makes the whole text refused rather than skipped.
    EXPECT_FALSE(ParseArchiveListing("Path = a\nname with\nbreak\n").has_value());
    // A field that comes before any Path line is refused.
    EXPECT_FALSE(ParseArchiveListing("Size = 1\n").has_value());
    // Prompt lines before the first Path are passed over, and a last entry with no closing blank
    // line is still counted.
    EXPECT_EQ(ParseArchiveListing("\nEnter password (will not be echoed):\nPath = a\n").value().size(), 1u);
    // Empty text is an empty listing, not a refusal.
    EXPECT_TRUE(ParseArchiveListing("").value().empty());
    // CRLF line ends are read like LF, so the size comes out as 3.
    EXPECT_EQ(ParseArchiveListing("Path = a\r\nSize = 3\r\n\r\n").value().at(0).size, 3);
}

TEST(ArchiverOutputTest, ProgressFollowsTheRedrawnLineAcrossChunks)
{
    ArchiverProgress progress;
    // On the scan line the percent stays at 0, and Take returns false.
    EXPECT_FALSE(progress.Take("  0M Scan /tmp/\b\b\b\b    \b\b\b\b  0%\b\b\b\b"));
    // The chunk ends in the middle of the next percent ("  1"). The completed 4% is reported, and
    // the digit is kept for the next chunk.
    EXPECT_TRUE(progress.Take("  4% + big.bin\b\b\b\b\b\b\b\b\b\b\b\b\b\b  1"));
    EXPECT_EQ(progress.Percent(), 4);
    EXPECT_EQ(progress.FilesDone(), 0);
    // The kept "1" joins "9%" to give 19%, and "3" is read as the count of files done.
    EXPECT_TRUE(progress.Take("9% 3 - x\b"));
    EXPECT_EQ(progress.Percent(), 19);
    EXPECT_EQ(progress.FilesDone(), 3);
    // A redraw that shows 19% and 3 again returns false.
    EXPECT_FALSE(progress.Take("       \b\b\b 19% 3 - y\b"));
    EXPECT_TRUE(progress.Take("100%\r\n"));
    EXPECT_EQ(progress.Percent(), 100);
    EXPECT_EQ(progress.FilesDone(), 3);
}

} // namespace
} // namespace installtest
