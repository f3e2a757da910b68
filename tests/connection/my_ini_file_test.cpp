#include "connection/my_ini_file.h"
#include "platform/exceptions.h"
#include "tests/support/test_environment.h"

#include <QBuffer>

#include <atomic>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

QStringList Names(const TMyIniFile &ini)
{
    QStringList names;
    for (int i = 0; i < ini.SectionCount(); ++i)
        names.append(ini.SectionName(i));
    return names;
}

QStringList Body(const TMyIniFile &ini, const char *section)
{
    const auto *body = ini.GetSection(QString::fromLatin1(section));
    return body ? body->Lines() : QStringList{QStringLiteral("<missing>")};
}

} // namespace

struct TokenCase {
    const char *name;
    QByteArray text;
    QStringList sections;   // in index order
    const char *probe;      // a section to look at
    QStringList probeBody;
};

TEST(TMyIniFile, TokenizingRules)
{
    const TokenCase cases[] = {
        {"crlf", "[info]\r\nBaseCount=3\r\n[second]\r\nkey=v\r\n", {"info", "second"}, "info", {"", "BaseCount=3"}},
        {"lf after body lines", "[info]\nBaseCount=3\n[second]\nkey=v\n", {"info", "second"}, "second", {"key=v"}},
        {"lf header after header", "[a]\n[b]\nx=1\n", {"a"}, "a", {"[b]", "x=1"}},
        {"crlf header after header", "[a]\r\n[b]\r\nx=1\r\n", {"a", "b"}, "a", {""}},
        {"blanks before header", "[a]\nx=1\n  [b]\ny=2\n", {"a", "b"}, "a", {"x=1", "  "}},
        {"other char before bracket", "[a]\nx=1\n#[b]\ny=2\n", {"a"}, "a", {"x=1", "#[b]", "y=2"}},
        {"tab is no blank", "[a]\nx=1\n\t[b]\n", {"a"}, "a", {"x=1", "\t[b]"}},
        {"utf8 bom loses first section", "\xEF\xBB\xBF[a]\nx=1\n[b]\ny=2\n", {"b"}, "a", {"<missing>"}},
        {"text before first header dropped", "junk\n[a]\nx=1\n", {"a"}, "a", {"x=1"}},
        {"header at the very end", "[a]\nx=1\n[b]\n", {"a"}, "a", {"x=1"}},
        {"unclosed header swallows to next bracket", "[a\nx=1\n]\ny=2\n", {"a\nx=1\n"}, "a", {"<missing>"}},
        {"bracket inside name", "[a[b]\nx=1\n", {"a[b"}, "a[b", {"x=1"}},
        {"empty body dropped", "[a]\n", {}, "a", {"<missing>"}},
        {"lone cr splits lines", "[a]\nx=1\ry=2", {"a"}, "a", {"x=1", "y=2"}},
    };
    for (const TokenCase &c : cases) {
        TMyIniFile ini;
        ini.LoadFromBytes(c.text);
        EXPECT_EQ(Names(ini), c.sections) << c.name;
        EXPECT_EQ(Body(ini, c.probe), c.probeBody) << c.name;
    }
}

TEST(TMyIniFile, LookupsIgnoreCaseAndKeepValuesAsWritten)
{
    TMyIniFile ini;
    ini.LoadFromBytes("[Info]\r\nBaseCount=3\r\nName = spaced\r\nword=abc\r\nnoequals\r\nBaseCount=4\r\nempty=\r\n");
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("INFO"), QStringLiteral("basecount"), 7), 3);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("missing"), QStringLiteral("basecount"), 7), 0);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("info"), QStringLiteral("nokey"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("info"), QStringLiteral("word"), 7), 7);
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("info"), QStringLiteral("empty"), 7), 7);
    EXPECT_EQ(ini.ReadString(QStringLiteral("missing"), QStringLiteral("word"), QStringLiteral("def")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("info"), QStringLiteral("nokey"), QStringLiteral("def")), QString());
    EXPECT_EQ(ini.ReadString(QStringLiteral("info"), QStringLiteral("Name "), {}), QStringLiteral(" spaced"));
    EXPECT_EQ(ini.ReadValue(QStringLiteral("info"), QStringLiteral("Name")), QString());
    EXPECT_FALSE(ini.ReadValue(QStringLiteral("nope"), QStringLiteral("x")).has_value());
    // A line without "=" has no name and is never found.
    EXPECT_EQ(ini.ReadValue(QStringLiteral("info"), QStringLiteral("noequals")), QString());
    // The same rules on a section body; no body reads as a missing section.
    const TMyIniFile::SectionBody *info = ini.GetSection(QStringLiteral("info"));
    EXPECT_EQ(TMyIniFile::ReadIntegerFromSection(info, QStringLiteral("word"), 7), 7);
    EXPECT_EQ(TMyIniFile::ReadIntegerFromSection(nullptr, QStringLiteral("word"), 7), 0);
    EXPECT_EQ(TMyIniFile::ReadStringFromSection(info, QStringLiteral("word"), QStringLiteral("def")), QStringLiteral("abc"));
    EXPECT_EQ(TMyIniFile::ReadStringFromSection(nullptr, QStringLiteral("word"), QStringLiteral("def")), QString());
}

TEST(TMyIniFile, SectionsWalkInNameOrderIgnoringCase)
{
    TMyIniFile ini;
    ini.LoadFromBytes("[Zeta]\nk=1\n[alpha]\nk=2\n[Beta]\nk=3\n");
    EXPECT_EQ(Names(ini), QStringList({"alpha", "Beta", "Zeta"}));
    EXPECT_EQ(ini.ReadString(QStringLiteral("ZETA"), QStringLiteral("K"), {}), QStringLiteral("1"));
}

TEST(TMyIniFile, EqualNamesFindTheFirstInSortedOrder)
{
    TMyIniFile ini;
    ini.LoadFromBytes("[b]\nk=1\n[B]\nk=2\nk=3\nK=4\n[a]\nk=5\n");
    EXPECT_EQ(Names(ini), QStringList({"a", "b", "B"}));
    EXPECT_EQ(ini.GetSection(QStringLiteral("B")), ini.SectionAt(1));
    EXPECT_EQ(ini.ReadString(QStringLiteral("B"), QStringLiteral("k"), {}), QStringLiteral("1"));
    EXPECT_EQ(TMyIniFile::ReadValueFromSection(ini.SectionAt(2), QStringLiteral("K")), QStringLiteral("2"));
}

// Look-ups try the sections beside the last ones found before the table;
// a later section of a name already found there must not be taken.
TEST(TMyIniFile, LookupsInTextOrderStillFindTheFirstOfEqualNames)
{
    TMyIniFile ini;
    ini.LoadFromBytes("[b]\nk=1\n[a]\nk=2\n[B]\nk=3\n[c]\nk=4\n[A]\nk=5\n");
    const std::pair<const char *, const char *> reads[] = {
        {"a", "2"}, {"b", "1"}, {"a", "2"}, {"c", "4"}, {"B", "1"}, {"c", "4"}, {"A", "2"}, {"b", "1"}, {"d", ""},
    };
    for (const auto &[section, value] : reads)
        EXPECT_EQ(ini.ReadString(QLatin1String(section), QStringLiteral("k"), {}), QLatin1String(value)) << section;
}

// Letter case is folded character by character as QString::compare folds it,
// beyond the Basic Multilingual Plane too.
TEST(TMyIniFile, KeysFoldAsCompareFolds)
{
    TMyIniFile ini;
    // The name in the ANSI code page, the body in UTF-8.
    ini.LoadFromUtf8Bytes("[\xa3\xf3" "d\x9f]\n"
                          + QStringLiteral(u"\u212a=kelvin\n\U00010400=deseret\n\u00df=sharp\nSS=double\n").toUtf8());
    const std::pair<QString, QString> cases[] = {
        {QStringLiteral("k"), QStringLiteral("kelvin")},
        {QStringLiteral(u"\U00010428"), QStringLiteral("deseret")},
        {QStringLiteral(u"\u1e9e"), QStringLiteral("sharp")},
        {QStringLiteral("ss"), QStringLiteral("double")},
        {QStringLiteral("k="), QString()},
    };
    for (const auto &[key, value] : cases)
        EXPECT_EQ(ini.ReadString(QStringLiteral(u"\u0142\u00d3D\u0179"), key, {}), value) << key.toStdString();
}

TEST(TMyIniFile, ManySectionsAndKeysAllFound)
{
    QByteArray text;
    for (int i = 0; i < 5000; ++i)
        text += "[base" + QByteArray::number(i) + "]\r\nID=" + QByteArray::number(i) + "\r\nName=n" + QByteArray::number(i % 7) + "\r\n";
    TMyIniFile ini;
    ini.LoadFromUtf8Bytes(text);
    ASSERT_EQ(ini.SectionCount(), 5000);
    for (int i = 0; i < 5000; ++i) {
        const QString section = QStringLiteral("BASE%1").arg(i);
        ASSERT_EQ(ini.ReadInteger(section, QStringLiteral("id"), -1), i);
        ASSERT_EQ(ini.ReadString(section, QStringLiteral("name"), {}), QStringLiteral("n%1").arg(i % 7));
        ASSERT_EQ(ini.ReadInteger(section, QStringLiteral("Missing"), -1), -1);
    }
    EXPECT_EQ(ini.GetSection(QStringLiteral("base5000")), nullptr);
}

// A reply of this many sections has its list of sections mapped apart (over
// 4 MiB); every section is found in text order, where the last found lead
// the way, and scattered, where the hash table does, and a reload of a small
// reply replaces the large tables.
TEST(TMyIniFile, AReplyOfManySectionsIsFoundInAnyOrder)
{
    constexpr int kSections = 270000;
    QByteArray text;
    for (int i = 0; i < kSections; ++i)
        text += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
    text += "[S17]\nk=later\n";
    TMyIniFile ini;
    ini.LoadFromUtf8Bytes(text);
    ASSERT_EQ(ini.SectionCount(), kSections + 1);
    for (const int stride : {1, 7919}) {
        for (int n = 0; n < kSections; ++n) {
            const int i = int(qint64(n) * stride % kSections);
            ASSERT_EQ(ini.ReadInteger(QStringLiteral("s") + QString::number(i), QStringLiteral("K"), -1), i) << stride;
        }
    }
    EXPECT_EQ(ini.GetSection(QStringLiteral("s%1").arg(kSections)), nullptr);
    ini.LoadFromBytes("[a]\nk=1\n");
    EXPECT_EQ(ini.SectionCount(), 1);
    EXPECT_EQ(ini.GetSection(QStringLiteral("s1")), nullptr);
    EXPECT_EQ(ini.ReadString(QStringLiteral("A"), QStringLiteral("k"), {}), QStringLiteral("1"));
}

// Replies on either side of the size where the index's slots grow from 4
// to 8 bytes (a small slot holds a section number of 16 bits): every
// section is found by the index, and a later section whose name
// repeats an earlier one's, in other letter case, leaves the first found.
TEST(TMyIniFile, RepliesAroundTheIndexSizeLimitFindEverySection)
{
    for (const int sections : {65533, 65534, 65535, 65536, 65538}) {
        SCOPED_TRACE(sections);
        QByteArray text;
        for (int i = 0; i < sections - 1; ++i)
            text += "[s" + QByteArray::number(i) + "]\nk=" + QByteArray::number(i) + "\n";
        text += "[S7]\nk=later\n";
        TMyIniFile ini;
        ini.LoadFromUtf8Bytes(text);
        ASSERT_EQ(ini.SectionCount(), sections);
        // Scattered, so that the index finds them, not the last found.
        for (int n = 0; n < sections - 1; ++n) {
            const int i = int(qint64(n) * 7919 % (sections - 1));
            ASSERT_EQ(ini.ReadInteger(QStringLiteral("s%1").arg(i), QStringLiteral("k"), -1), i);
        }
        EXPECT_EQ(ini.ReadString(QStringLiteral("S7"), QStringLiteral("k"), {}), QStringLiteral("7"));
        EXPECT_EQ(ini.GetSection(QStringLiteral("s%1").arg(sections)), nullptr);
    }
}

// The keys of one section are read in a row from one scan of its lines:
// two files read in turn, a file loaded anew and threads sharing a file each
// get their own section's values.
TEST(TMyIniFile, KeysReadInTurnComeFromTheirOwnSection)
{
    TMyIniFile first, second;
    first.LoadFromBytes("[s]\nk=first\n");
    second.LoadFromBytes("[s]\nj=2\nk=second\n");
    for (int turn = 0; turn < 2; ++turn) {
        EXPECT_EQ(first.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("first"));
        EXPECT_EQ(second.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("second"));
        EXPECT_EQ(first.ReadString(QStringLiteral("s"), QStringLiteral("j"), {}), QString());
    }
    first.LoadFromBytes("[s]\nk=again\n");
    EXPECT_EQ(first.ReadString(QStringLiteral("s"), QStringLiteral("k"), {}), QStringLiteral("again"));

    QByteArray text;
    constexpr int kSections = 2000;
    for (int i = 0; i < kSections; ++i)
        text += "[s" + QByteArray::number(i) + "]\nid=" + QByteArray::number(i) + "\nname=n" + QByteArray::number(i) + "\n";
    TMyIniFile shared;
    shared.LoadFromBytes(text);
    std::atomic<int> wrong {0};
    std::vector<std::thread> readers;
    for (int reader = 0; reader < 4; ++reader) {
        readers.emplace_back([&, reader] {
            for (int n = 0; n < kSections; ++n) {
                const int i = (n * (2 * reader + 1)) % kSections;
                const TMyIniFile::SectionBody *body = shared.GetSection(QStringLiteral("s%1").arg(i));
                if (TMyIniFile::ReadIntegerFromSection(body, QStringLiteral("ID"), -1) != i
                    || TMyIniFile::ReadStringFromSection(body, QStringLiteral("Name"), {}) != QStringLiteral("n%1").arg(i))
                    ++wrong;
            }
        });
    }
    for (std::thread &reader : readers)
        reader.join();
    EXPECT_EQ(wrong, 0);
}

// A long section is read through a table of its keys: every key found by its
// name in any letter case, the first of equal names, the missing ones empty.
TEST(TMyIniFile, LongSectionsFindEveryKey)
{
    QByteArray text = "[list]\r\n";
    for (int i = 0; i < 3000; ++i)
        text += QByteArray::number(i) + "=name" + QByteArray::number(i) + "\r\n";
    text += "7=later\r\nNoValue\r\n=empty name\r\n" + QStringLiteral(u"\u0141\u00f3d\u017a=city\r\n").toUtf8();
    TMyIniFile ini;
    ini.LoadFromUtf8Bytes(text);
    const TMyIniFile::SectionBody *list = ini.GetSection(QStringLiteral("LIST"));
    ASSERT_NE(list, nullptr);
    for (int i = 0; i < 3000; ++i)
        ASSERT_EQ(TMyIniFile::ReadStringFromSection(list, QString::number(i), {}), QStringLiteral("name%1").arg(i));
    EXPECT_EQ(TMyIniFile::ReadStringFromSection(list, QStringLiteral("3000"), {}), QString());
    EXPECT_EQ(TMyIniFile::ReadStringFromSection(list, QString(), {}), QStringLiteral("empty name"));
    EXPECT_EQ(TMyIniFile::ReadStringFromSection(list, QStringLiteral("novalue"), {}), QString());
    EXPECT_EQ(TMyIniFile::ReadStringFromSection(list, QStringLiteral(u"\u0142\u00d3D\u0179"), {}), QStringLiteral("city"));
    // The byte after "]" is the CR, so the body opens with an empty line.
    EXPECT_EQ(list->Lines().size(), 3005);
}

// Keys read together give what each gives read alone: the first of equal
// names, letter case folded as one key's look-up folds it, a key with "="
// or not there the empty text, no section nothing; in a small section and
// in a large one (read through its table of keys).
TEST(TMyIniFile, KeysReadTogetherAsEachAlone)
{
    const QString longKey = QString(70, QLatin1Char('x'));
    const QStringList keys = {QStringLiteral("ID"),    QStringLiteral("name"),  QStringLiteral("NAME"),
                              QStringLiteral("k"),     QStringLiteral("absent"), QStringLiteral("a=b"),
                              longKey,                 QStringLiteral(u"\u0142\u00d3D\u0179"), QString(),
                              QStringLiteral("ss"),    QStringLiteral("Opis")};
    const QByteArray lines = "Name=first\r\nid=7\r\nNAME=second\r\n" + longKey.toUpper().toLatin1() + "=long\r\n"
        + QStringLiteral(u"\u212a=kelvin\r\n\u0141\u00f3d\u017a=city\r\n=empty name\r\nSS=double\r\nNoValue\r\n").toUtf8();
    for (const int padding : {0, 3000}) {
        QByteArray text = "[other]\r\nName=no\r\n[base1]\r\n" + lines;
        for (int i = 0; i < padding / 10; ++i)
            text += "pad" + QByteArray::number(i) + "=x\r\n";
        TMyIniFile ini;
        ini.LoadFromUtf8Bytes(text);
        const TMyIniFile::SectionBody *body = ini.GetSection(QStringLiteral("BASE1"));
        ASSERT_NE(body, nullptr);
        const TMyIniFile::KeySet set(keys);
        std::vector<std::optional<QString>> together(size_t(keys.size()));
        TMyIniFile::ReadValuesFromSection(body, set, together.data());
        for (qsizetype k = 0; k < keys.size(); ++k) {
            // Each alone, after a look in another section, so that the
            // section is scanned afresh.
            ASSERT_EQ(TMyIniFile::ReadValueFromSection(ini.GetSection(QStringLiteral("other")), QStringLiteral("name")),
                      QStringLiteral("no"));
            EXPECT_EQ(together[size_t(k)], TMyIniFile::ReadValueFromSection(body, keys[k])) << padding << " " << k;
        }
        EXPECT_EQ(together[0], QStringLiteral("7"));
        EXPECT_EQ(together[1], QStringLiteral("first"));
        EXPECT_EQ(together[2], QStringLiteral("first"));
        EXPECT_EQ(together[3], QStringLiteral("kelvin"));
        EXPECT_EQ(together[4], QString());
        EXPECT_EQ(together[6], QStringLiteral("long"));
        EXPECT_EQ(together[7], QStringLiteral("city"));
        TMyIniFile::ReadValuesFromSection(nullptr, set, together.data());
        for (const std::optional<QString> &value : together)
            EXPECT_FALSE(value.has_value());
    }
}

// A byte-order mark is dropped where a body starts and kept inside one, as
// when the whole body is read as one text.
TEST(TMyIniFile, ByteOrderMarksInUtf8Bodies)
{
    TMyIniFile ini;
    ini.LoadFromUtf8Bytes("[a]\n\xEF\xBB\xBFk=v\nw=\xEF\xBB\xBFx\n");
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("k"), {}), QStringLiteral("v"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("w"), {}), QStringLiteral(u"\ufeffx"));
    EXPECT_EQ(ini.GetSection(QStringLiteral("a"))->Lines(), QStringList({"k=v", QStringLiteral(u"w=\ufeffx")}));
}

TEST(TMyIniFile, LoadersDecodeAnsiAndUtf8Bodies)
{
    TMyIniFile ansi;
    ansi.LoadFromBytes("[b\xb9]\nname=\xb9\n");
    EXPECT_EQ(ansi.ReadString(QStringLiteral(u"bą"), QStringLiteral("name"), {}), QStringLiteral(u"ą"));
    TMyIniFile utf8;
    QByteArray bytes = "[b\xb9]\nname=" + QStringLiteral(u"Łazienka").toUtf8() + "\n";
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    buffer.seek(5);
    utf8.LoadFromUtf8Stream(buffer);
    EXPECT_EQ(utf8.ReadString(QStringLiteral(u"bą"), QStringLiteral("name"), {}), QStringLiteral(u"Łazienka"));
}

TEST(TMyIniFile, ReloadReplacesAndFileErrorsKeepTheContent)
{
    testsupport::TestEnvironment env;
    TMyIniFile ini;
    ini.LoadFromBytes("[a]\nx=1\n");
    EXPECT_THROW(ini.LoadFromFile(env.FilePath(QStringLiteral("missing.ini"))), EFOpenError);
    EXPECT_EQ(ini.ReadString(QStringLiteral("a"), QStringLiteral("x"), {}), QStringLiteral("1"));
    testsupport::WriteFile(env.FilePath(QStringLiteral("b.ini")), "[b]\r\ny=2\r\n");
    ini.LoadFromFile(env.FilePath(QStringLiteral("b.ini")));
    EXPECT_EQ(ini.GetSection(QStringLiteral("a")), nullptr);
    EXPECT_EQ(ini.ReadString(QStringLiteral("b"), QStringLiteral("y"), {}), QStringLiteral("2"));
}

TEST(TMyIniFile, DateTimesAtFixedPositions)
{
    TMyIniFile ini;
    ini.LoadFromBytes("[d]\nfull= 2018-10-30 14:05:09 \ndate=2018-10-30\nshort=2018-3-05\n"
                      "bad31=2018-09-31\nempty=\nslashes=2018/10/30 14:05:09\n");
    const QDateTime def(QDate(2000, 1, 1), QTime(0, 0));
    const std::pair<const char *, QDateTime> cases[] = {
        {"full", QDateTime(QDate(2018, 10, 30), QTime(14, 5, 9))},
        {"date", QDateTime(QDate(2018, 10, 30), QTime(0, 0))},
        {"short", def},
        {"bad31", def},
        {"empty", def},
        {"missing", def},
        {"slashes", QDateTime(QDate(2018, 10, 30), QTime(14, 5, 9))},
    };
    for (const auto &[key, expected] : cases)
        EXPECT_EQ(ini.ReadDateTime(QStringLiteral("d"), QString::fromLatin1(key), def), expected) << key;
    EXPECT_EQ(ini.ReadDateTime(QStringLiteral("nosection"), QStringLiteral("full"), def), def);
}

TEST(TMyIniFile, ArbitraryBytesNeverCrash)
{
    QByteArray bytes;
    uint32_t seed = 12345;
    for (int round = 0; round < 200; ++round) {
        bytes.resize(round * 13);
        for (char &b : bytes) {
            seed = seed * 1103515245u + 12345u;
            const char alphabet[] = "[]=\r\n ab\xb9\xff\0";
            b = alphabet[(seed >> 16) % (sizeof(alphabet) - 1)];
        }
        TMyIniFile ini;
        ini.LoadFromBytes(bytes);
        ini.LoadFromUtf8Bytes(bytes);
        for (int i = 0; i < ini.SectionCount(); ++i)
            ini.ReadDateTimeFromSection(ini.SectionAt(i), QStringLiteral("a"), {});
    }
}

TEST(TextToInt, WholeTextDecimal)
{
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"42", 42}, {" -7", -7}, {"+3", 3}, {"2147483647", 2147483647}, {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt}, {"12 ", std::nullopt}, {"", std::nullopt}, {"-", std::nullopt}, {"0x10", std::nullopt},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(TextToInt(QString::fromLatin1(text)), expected) << text;
}
