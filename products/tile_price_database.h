#pragma once

#include "connection/my_ini_file.h"
#include "connection/remote_file.h"
#include "platform/exceptions.h"
#include "platform/tdatetime.h"
#include "products/database_descriptors.h"

#include <QString>

#include <cstdint>
#include <vector>

class TDataSet;

// A text that should be a number or a date and is not.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// One tile of a producer's price database, or of the server's list of that
// producer's tiles. Its key is the collection type, the collection name and
// the tile name.
struct TKafel {
    int32_t Rodzaj_plytki = 0;
    QString Typ_Kolekcji;
    QString Nazwa_Kolekcji;
    QString Nazwa_Plytki;
    QString obrazek;  // picture file name; server lists only
    QString wydajnosc;
    float cena = 0;
    float cena_koncowa = 0;
    float waga = 0;
    int32_t jednostka = 0;  // 1 for square metres
    int32_t ID = 0;
    int32_t vat = 0;
    int32_t marza = 0;
    int32_t upust = 0;
    int32_t x = 0;
    int32_t y = 0;
    int32_t polysk = 0;
    int32_t naroznik = 0;
    int32_t Fugi = 0;
    int32_t Jakosc = 0;
    TDateTime datamod = 0;

    // One tile section of the server's list. Missing or malformed numbers
    // take their defaults (vat 22, all others 0). "datamod" is read in the
    // forms the programs' locales read (ReadIniDate: year or day first, a
    // time of day with or without seconds); empty gives 0 and anything else
    // raises EConvertError.
    void ReadFromStrings(const TMyIniFile::SectionBody *section);
    // The current row of a price table; its date is cut to the day, a date
    // held as text read as above. A column that the table lacks raises
    // EDatabaseError.
    void ReadFromDataSet(const TDataSet &row);
};

// A tile the server has newer, with the record of its picture on the server.
struct TRKafel : TKafel {
    TRemoteFile RemoteFile;
};

using TLumioFilesVector = std::vector<TKafel>;
using TRLumioFilesVector = std::vector<TRKafel>;

// The price database of one tile producer of the first tile product: its ini
// file (found as the base class finds it) and the Access file of the same
// name beside it, whose table "plytki" is read whole at construction. Value
// type: the product's update list keeps copies.
//
// Access files are read only here. The two columns that the original added
// on first opening (datamod, and RuvID filled from ID) are read as empty
// when the file lacks them, which makes every dated server tile newer.
class TRLumioBazaDanych : public Quillon::TABazaDanych {
public:
    // Throws EAbort ("There is no INI file in path " and the folder) without
    // an ini file, and EDatabaseError when the table cannot be read.
    TRLumioBazaDanych(const QString &folder, const QString &iniPath);

    // The Access file: the ini path with the extension ".mdb", letter case
    // ignored where the exact name is not there.
    QString DatabasePath() const;
    // Whether the server's tile is missing here (keys compared exactly) or
    // dated on a later day than the first local tile of its key.
    bool NeedsUpdate(const TKafel &remote) const;

    TLumioFilesVector LocalTiles;   // every row of the table, in table order
    TRLumioFilesVector RemoteTiles; // filled by the product's update check
};
