// A tile producer's price database of the first tile product (TRLumioBazaDanych: its ini file and
// the Access table plytki beside it, read whole) and its tiles (TKafel; dates, in the list or
// as text in the table, read as a local ini's date is, ReadIniDate).
#include "products/tile_price_database.h"

#include "environment/text_routines.h"
#include "platform/debug_trace.h"
#include "products/product_file.h"
#include "tiledb/mdb_table.h"

#include <QFileInfo>

#include <cmath>

namespace {

// Writes to the debug trace under this unit's tag; callers pass their own __LINE__.
void Trace(int line, const QString &text)
{
    DebugTrace(QUILLON_TRACE_UNIT, line, text);
}

// Day zero of the TDateTime count: 1899-12-31 is day 1 and 1900-01-01 is day 2.
const QDate kDayZero(1899, 12, 30);

// Whole days since kDayZero plus the part of the day gone. For example, 1900-01-01 at 12:00 gives
// 2 + 43200000 / 86400000 = 2.5. The date and time fields are taken as they stand, with no time
// zone applied.
TDateTime DayCount(const QDateTime &wallClock)
{
    const QTime time = wallClock.time();
    return double(kDayZero.daysTo(wallClock.date())) + time.msecsSinceStartOfDay() / 86400000.0;
}

// Truncates toward zero, so 2.5 becomes 2 and -1.25 becomes -1.
TDateTime WholeDay(TDateTime value)
{
    return std::trunc(value);
}

// The forms the programs' locales read: year or day first, one or two
// digits for month and day, a time of day with or without seconds.
TDateTime ParseDate(const QString &text)
{
    // ReadIniDate gives an invalid QDateTime for text it cannot read. That becomes EConvertError,
    // which CheckProducer catches to leave out only that producer.
    const QDateTime date = ReadIniDate(text);
    if (!date.isValid())
        throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
    return DayCount(date);
}

// A price table's date column holds a date; an older table may hold its
// text instead.
TDateTime TableDate(const QVariant &value)
{
    // A typed date cell is converted directly; an invalid one falls through to being read as text.
    if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate) {
        const QDateTime date = value.toDateTime();
        if (date.isValid())
            return DayCount(date);
    }
    const QString text = value.toString().trimmed();
    // An empty text cell gives 0, the same as a null cell.
    return text.isEmpty() ? 0 : ParseDate(text);
}

// A missing key reads as empty text, so Integer and Number then fall back to their defaults.
class SectionReader {
public:
    explicit SectionReader(const TMyIniFile::SectionBody *section) : section_(section) {}

    QString Text(const char *key) const
    {
        return TMyIniFile::ReadValueFromSection(section_, QString::fromLatin1(key)).value_or(QString());
    }
    int32_t Integer(const char *key, int32_t defaultValue = 0) const
    {
        // Text that TextToInt does not take, including empty text, gives defaultValue.
        return TextToInt(Text(key)).value_or(defaultValue);
    }
    // Either decimal separator: the lists were written on machines of
    // either convention.
    float Number(const char *key) const
    {
        bool ok = false;
        // "12,50" becomes "12.50" and so 12.5. "1.234,5" becomes "1.234.5", fails, and gives 0.
        const double value = Text(key).trimmed().replace(u',', u'.').toDouble(&ok);
        return ok ? float(value) : 0.0f;
    }

private:
    const TMyIniFile::SectionBody *section_;
};

// Columns read from a price table beyond those every table has.
const QStringList kAddedColumns = {QStringLiteral("datamod"), QStringLiteral("RuvID")};

} // namespace

void TKafel::ReadFromStrings(const TMyIniFile::SectionBody *section)
{
    const SectionReader s(section);
    ID = s.Integer("ID");
    Typ_Kolekcji = s.Text("Typ_Kolekcji");
    Nazwa_Kolekcji = s.Text("Nazwa_Kolekcji");
    Nazwa_Plytki = s.Text("Nazwa_Plytki");
    Rodzaj_plytki = s.Integer("Rodzaj_plytki");
    cena = s.Number("cena");
    jednostka = s.Integer("jednostka");
    vat = s.Integer("vat", 22);
    marza = s.Integer("marza");
    upust = s.Integer("upust");
    x = s.Integer("x");
    y = s.Integer("y");
    wydajnosc = s.Text("wydajnosc");
    polysk = s.Integer("polysk");
    naroznik = s.Integer("naroznik");
    waga = s.Number("waga");
    obrazek = s.Text("obrazek");
    Fugi = s.Integer("Fugi");
    Jakosc = s.Integer("Jakosc");
    cena_koncowa = s.Number("cena_koncowa");
    // The tile record is reused across sections, and every field above is already overwritten
    // before this date can throw.
    const QString date = s.Text("datamod").trimmed();
    datamod = date.isEmpty() ? 0 : ParseDate(date);
}

void TKafel::ReadFromDataSet(const TDataSet &row)
{
    // Cells go through QVariant conversion, so a null or non-numeric cell gives 0. Unlike the
    // list, vat here has no default of 22.
    const auto integer = [&row](const char *name) { return int32_t(row.FieldValue(QString::fromLatin1(name)).toInt()); };
    const auto number = [&row](const char *name) { return float(row.FieldValue(QString::fromLatin1(name)).toDouble()); };
    const auto text = [&row](const char *name) { return row.FieldText(QString::fromLatin1(name)); };
    ID = integer("ID");
    vat = integer("vat");
    marza = integer("marza");
    upust = integer("upust");
    x = integer("x");
    y = integer("y");
    polysk = integer("polysk");
    naroznik = integer("naroznik");
    Fugi = integer("fugi");
    Jakosc = integer("jakosc");
    Rodzaj_plytki = integer("Rodzaj_plytki");
    // Only the exact text "m2" maps to 1, matching the list's integer code for square metres. Any
    // other text, including "M2", gives 0.
    jednostka = text("jednostka") == QStringLiteral("m2") ? 1 : 0;
    cena = number("cena");
    cena_koncowa = number("cena_koncowa");
    waga = number("waga");
    Typ_Kolekcji = text("Typ_Kolekcji");
    Nazwa_Kolekcji = text("Nazwa_Kolekcji");
    Nazwa_Plytki = text("Nazwa_Plytki");
    wydajnosc = text("wydajnosc");
    const QVariant date = row.FieldValue(QStringLiteral("datamod"));
    // A null cell gives 0, and any other value is cut to the day.
    datamod = date.isNull() ? 0 : WholeDay(TableDate(date));
}

TRLumioBazaDanych::TRLumioBazaDanych(const QString &folder, const QString &iniPath) : TABazaDanych(folder, iniPath)
{
    // Without an ini path there is no Access file name to derive, so construction stops here.
    if (IniPath.isEmpty())
        throw EAbort(QStringLiteral("There is no INI file in path ") + folder);
    MdbReader reader;
    if (!reader.Open(DatabasePath()))
        throw EDatabaseError(reader.ErrorText());
    TMdbTable table(reader, QStringLiteral("plytki"), kAddedColumns);
    table.Open();
    // Missing columns are only traced. The rows are still read, and a missing datamod leaves every
    // local date at 0.
    if (!table.MissingColumns().isEmpty())
        Trace(__LINE__, QStringLiteral("%1: columns not added (Access databases are read only), read as empty: %2")
                            .arg(DatabasePath(), table.MissingColumns().join(QStringLiteral(", "))));
    LocalTiles.reserve(size_t(table.RecordCount()));
    // Rows are kept in table order, because NeedsUpdate lets the first row of a repeated key
    // decide.
    for (table.First(); !table.Eof(); table.Next()) {
        TKafel tile;
        tile.ReadFromDataSet(table);
        LocalTiles.push_back(tile);
    }
}

QString TRLumioBazaDanych::DatabasePath() const
{
    // For "plytki_x.ini" this looks for "plytki_x.mdb", first exactly, then ignoring case. If
    // neither exists it returns the exact path, and the reader's Open in the constructor fails
    // with EDatabaseError.
    const QFileInfo ini(IniPath);
    const QString name = ini.completeBaseName() + QStringLiteral(".mdb");
    const QString exact = ini.path() + u'/' + name;
    if (QFileInfo(exact).isFile())
        return exact;
    const QString found = products::ExistingFile(ini.path(), name);
    return found.isEmpty() ? exact : found;
}

bool TRLumioBazaDanych::NeedsUpdate(const TKafel &remote) const
{
    // A linear search: the first local tile with the same three keys decides. Times of day are
    // dropped, so local 45000.9 against remote 45001.1 compares 45000 < 45001 and is newer, while
    // 45001.0 against 45001.9 is not.
    for (const TKafel &local : LocalTiles) {
        if (local.Typ_Kolekcji == remote.Typ_Kolekcji && local.Nazwa_Kolekcji == remote.Nazwa_Kolekcji
            && local.Nazwa_Plytki == remote.Nazwa_Plytki)
            return WholeDay(local.datamod) < WholeDay(remote.datamod);
    }
    // No local tile has this key, so the server's tile is new here.
    return true;
}
