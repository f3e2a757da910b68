#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>

// Small Access (Jet 4) database files made on the fly: nothing on Linux
// writes them, and the tile databases of the products are such files. The
// files hold tables with their rows and nothing else (no indexes, no
// properties, no relationships), which is all that a reader of rows needs.
namespace testsupport {

enum class JetType : uint8_t {
    Boolean = 0x01,
    Byte = 0x02,
    Integer = 0x03,  // 16-bit
    Long = 0x04,     // 32-bit
    Money = 0x05,    // 64-bit, four decimals
    Single = 0x06,
    Double = 0x07,
    DateTime = 0x08,
    Text = 0x0a,
    Ole = 0x0b,
    Memo = 0x0c,
};

struct JetColumn {
    QString name;
    JetType type = JetType::Text;
    int length = 50;  // characters, for Text columns
};

// Values by column: a null QVariant is NULL; Text and Memo take QString (Text
// also QByteArray, stored as it is),
// DateTime QDateTime (its wall-clock time) or a day count as double, Ole
// QByteArray, the numbers anything QVariant converts.
struct JetTable {
    QString name;
    QList<JetColumn> columns;
    QList<QVariantList> rows;
};

struct Jet4Options {
    // Text stored in the compressed form Access uses when every character
    // fits in a byte; off writes plain UTF-16 throughout.
    bool compressText = true;
    // Memo and OLE values longer than this many bytes go to long-value
    // pages (one page, or a chain of pages when they do not fit one).
    int inlineLongValueLimit = 1024;
};

QByteArray BuildJet4Database(const QList<JetTable> &tables, const Jet4Options &options = {});
void WriteJet4Database(const QString &path, const QList<JetTable> &tables, const Jet4Options &options = {});

// The day count Access stores for a wall-clock time.
double JetDateValue(const QDateTime &value);

constexpr int kJetPageSize = 4096;

} // namespace testsupport
