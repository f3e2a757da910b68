/*
 * Builds the isql-fb scripts that create the tile and grout databases, and the files of a Firebird
 * client root. DatabaseScript wraps a schema and its inserts in one CREATE DATABASE script.
 * TileDatabaseScript first fills the placeholder in the PLYTKI column list or removes the keys to
 * get the requested schema. MakeClientRoot links the package's files into a folder and writes its
 * configuration and lock folder. RootEnvironment points a child process at such a root.
 */
#include "tests/support/firebird_scripts.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace testsupport {

namespace {

// The only placeholder is %1 at the end of ROZMYCIE in PLYTKI. TileDatabaseScript fills it with
// more columns or with nothing, so it must stay right after a column's type.
const char *const kTileSchema = R"sql(
CREATE TABLE INFO (KLUCZ VARCHAR(50) NOT NULL, WARTOSC VARCHAR(50) NOT NULL, LANG_ID SMALLINT NOT NULL,
  PRIMARY KEY (KLUCZ, LANG_ID));
CREATE TABLE IMAGES (ID INTEGER NOT NULL PRIMARY KEY, TYP SMALLINT, NAZWA VARCHAR(255), OBRAZEK BLOB SUB_TYPE 0,
  OBRAZEK_KLUCZ VARCHAR(45), JAKOSC SMALLINT, X SMALLINT, Y SMALLINT, DATAMOD TIMESTAMP);
CREATE TABLE KOLEKCJE (KOLEKCJA_ID INTEGER NOT NULL PRIMARY KEY, PRODUCENT_ID INTEGER, DATAMOD TIMESTAMP);
CREATE TABLE KOLEKCJE_NAZWY (KOLEKCJA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, NAZWA VARCHAR(255),
  PRIMARY KEY (KOLEKCJA_ID, LANG_ID));
CREATE TABLE PLYTKI (PLYTKA_ID INTEGER NOT NULL PRIMARY KEY, PLYTKA_HASH VARCHAR(64), KOLEKCJA_ID INTEGER,
  KOD_PRODUCENTA VARCHAR(128), PRODUCENT_ID INTEGER, RODZAJ_PLYTKI SMALLINT, JEDNOSTKA_ID SMALLINT,
  WYDAJNOSC DOUBLE PRECISION, POLYSK SMALLINT, NAROZNIK_ID INTEGER, WAGA DOUBLE PRECISION, FUGI SMALLINT,
  DATAMOD TIMESTAMP, MOZAIKA SMALLINT, PHONG DOUBLE PRECISION, DISPLACEMENT DOUBLE PRECISION,
  SPECULARDIFFUSE DOUBLE PRECISION, SPECULARDIFFUSE_ID INTEGER, SPECULARMASK_ID INTEGER, OBRAZEK_ID INTEGER,
  ROZMYCIE DOUBLE PRECISION%1, BIGIMG_ID INTEGER, TILE_SHAPE_ID INTEGER, TILE_AREA DOUBLE PRECISION);
CREATE TABLE PLYTKI_NAZWY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, NAZWA VARCHAR(255),
  PRIMARY KEY (PLYTKA_ID, LANG_ID));
CREATE TABLE PLYTKI_CENY (PLYTKA_ID INTEGER NOT NULL, LANG_ID SMALLINT NOT NULL, CENA NUMERIC(18,2),
  CENA_KONCOWA NUMERIC(18,2), VAT NUMERIC(18,2), PRIMARY KEY (PLYTKA_ID, LANG_ID));
CREATE TABLE JEDNOSTKI (JEDNOSTKA_ID SMALLINT NOT NULL, LANG_ID SMALLINT NOT NULL, JEDNOSTKA VARCHAR(50) NOT NULL,
  PRIMARY KEY (JEDNOSTKA_ID, LANG_ID));
CREATE TABLE RODZAJE (RODZAJ_ID SMALLINT NOT NULL, LANG_ID SMALLINT NOT NULL, RODZAJ VARCHAR(100),
  PRIMARY KEY (RODZAJ_ID, LANG_ID));
)sql";

// Starts with a comma so that it continues the column list right after ROZMYCIE's type.
const char *const kCurrentTileColumns = R"sql(, NORMALMAP_ID INTEGER,
  CONSTRAINT FK_PLYTKI3 FOREIGN KEY (NORMALMAP_ID) REFERENCES IMAGES(ID) ON DELETE CASCADE ON UPDATE CASCADE)sql";

const char *const kGroutSchema = R"sql(
CREATE TABLE INFO (KLUCZ VARCHAR(50) NOT NULL, WARTOSC VARCHAR(50) NOT NULL, LANG_ID SMALLINT NOT NULL,
  PRIMARY KEY (KLUCZ, LANG_ID));
CREATE TABLE IMAGES (ID INTEGER NOT NULL PRIMARY KEY, TYP SMALLINT, NAZWA VARCHAR(255), OBRAZEK BLOB SUB_TYPE 0,
  DATAMOD TIMESTAMP);
CREATE TABLE FUGI (FUGA_ID INTEGER NOT NULL PRIMARY KEY, NAZWA VARCHAR(255), KOLOR INTEGER);
)sql";

QString DatabaseScript(const QString &path, const QString &schema, const QString &content)
{
    // Names are set to UTF8 before CREATE DATABASE so that the path and the inserts are read as
    // UTF8. The DDL is committed before the inserts run. The three-argument arg fills %1 to %3 in
    // a single pass, so a % sign inside the schema or the content is not substituted again.
    return QStringLiteral("SET NAMES UTF8;\nCREATE DATABASE %1 USER 'SYSDBA' DEFAULT CHARACTER SET UTF8;\n%2\nCOMMIT;\n%3\nCOMMIT;\n")
                .arg(SqlText(path), schema, content);
}

bool WriteText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    // True only when the file opened and every byte was written. Truncate makes a shorter text
    // replace a longer old file completely.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace

void LinkPackageFiles(const QString &root)
{
    // The results of QFile::link are ignored. A link name that already exists is left as it is,
    // and a name missing from the package gives a dangling link.
    for (const char *name : {"plugins", "intl", "UDF", "firebird.msg", "plugins.conf"})
        QFile::link(kFirebirdHome + QLatin1Char('/') + QLatin1String(name), root + QLatin1Char('/') + QLatin1String(name));
}

QProcessEnvironment RootEnvironment(const QString &root)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the two Firebird variables change; the rest of the system environment (PATH among it)
    // reaches the child.
    environment.insert(QStringLiteral("FIREBIRD"), root);
    environment.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    return environment;
}

QString SqlText(const QString &text)
{
    QString quoted = text;
    // Only single quotes are doubled, and an empty text gives ''.
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString TileDatabaseScript(const QString &path, TileSchema schema, const QString &content)
{
    if (schema == TileSchema::NoKeys) {
        // NoKeys gets the NORMALMAP_ID column but not the foreign key that kCurrentTileColumns
        // carries.
        QString ddl = QString::fromUtf8(kTileSchema).arg(QStringLiteral(", NORMALMAP_ID INTEGER"));
        // Removes every table-level key together with its leading comma, e.g. "NOT NULL,\n
        // PRIMARY KEY (KLUCZ, LANG_ID));" becomes "NOT NULL);". This must run before the next
        // line: otherwise the clause would become ", (KLUCZ, LANG_ID)" and no longer match.
        ddl.remove(QRegularExpression(QStringLiteral(",\\s*PRIMARY KEY \\([^)]*\\)")));
        // What remains are the inline column keys, such as IMAGES.ID's.
        ddl.remove(QStringLiteral(" PRIMARY KEY"));
        return DatabaseScript(path, ddl, content);
    }
    // Old fills the placeholder with nothing, so PLYTKI goes straight from ROZMYCIE to BIGIMG_ID.
    const QString columns = schema == TileSchema::Current ? QString::fromUtf8(kCurrentTileColumns) : QString();
    return DatabaseScript(path, QString::fromUtf8(kTileSchema).arg(columns), content);
}

QString GroutDatabaseScript(const QString &path, const QString &content)
{
    // The grout schema has no placeholder and is used as it is.
    return DatabaseScript(path, QString::fromUtf8(kGroutSchema), content);
}

bool MakeClientRoot(const QString &path)
{
    // The links do not count toward the result. The && chain stops at the first step that fails,
    // so a failed lock folder skips both files. databases.conf is written empty, so the root has
    // no aliases.
    LinkPackageFiles(path);
    // The default providers: a plain path opens with the embedded engine,
    // "host/port:path" through a server.
    return QDir().mkpath(path + QStringLiteral("/lock"))
        && WriteText(path + QStringLiteral("/firebird.conf"), "Providers = Remote, Engine12, Loopback\n")
        && WriteText(path + QStringLiteral("/databases.conf"), "");
}

} // namespace testsupport
