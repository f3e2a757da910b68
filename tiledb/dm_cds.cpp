/*
 * Keeps a tile database wholly in two in-memory client data sets and moves it to and from disk as
 * encoded data packets. OpenDB checks the extension and closes, and so saves, the previous
 * database. Load then reads either a bare .cdb packet into the tiles or the PLYTKI and INFO chunks
 * of an .xdb file. EnsureAutoIncValue gives the tiles a next ID. A change in either set raises
 * FModified through OnChange. CloseDB, which the destructor also runs, then writes everything
 * through SaveToXdb before unloading both sets.
 */
#include "tiledb/dm_cds.h"

#include "platform/debug_trace.h"
#include "tiledb/chunk_file_stream.h"
#include "tiledb/client_data_set_codec.h"
#include "tiledb/sidecar_ini.h"

#include <QFile>

#include <stdexcept>

namespace {

void Trace(int line, const QString &text)
{
    DebugTrace("model\\class_dmCDS", line, text);
}

const QByteArray kSignature = QByteArrayLiteral("xdb");
const QByteArray kTilesChunk = QByteArrayLiteral("PLYTKI");
const QByteArray kInfoChunk = QByteArrayLiteral("INFO");
const QString kKey = QStringLiteral("Klucz");
const QString kValue = QStringLiteral("Wartosc");

// Wide texts of 50 characters; WIDTH counts bytes.
QList<cds::Field> InfoFields()
{
    // Both fields are varying Unicode text. WIDTH 100 bytes holds 50 two-byte characters, and only
    // the key is required.
    const uint16_t text = cds::kUnicode | cds::kVarying;
    const cds::Property width = cds::Property::UInt16("WIDTH", 100);
    return {{kKey.toLatin1(), 1, text, cds::kRequired, {width}}, {kValue.toLatin1(), 1, text, 0, {width}}};
}

cds::DataSet Decode(const QByteArray &packet, const QString &source)
{
    QString error;
    std::optional<cds::DataSet> dataSet = ClientDataSetCodec::Decode(packet, &error);
    if (!dataSet)
        throw EDatabaseError(QStringLiteral("%1: %2").arg(source, error));
    return *std::move(dataSet);
}

QByteArray ReadChunk(TChunkFileStream &file)
{
    QByteArray data;
    char buffer[65536];
    // Reads the selected chunk in 64 KiB pieces until Read returns zero or less.
    for (qint64 got; (got = file.Read(buffer, sizeof buffer)) > 0;)
        data.append(buffer, got);
    return data;
}

void WriteChunk(TChunkFileStream &file, const QByteArray &name, const TClientDataSet &table)
{
    const QByteArray packet = ClientDataSetCodec::Encode(table.SavePacket());
    file.BeginChunk(name);
    // A short write raises, so the directory is never committed with a truncated chunk.
    if (file.Write(packet.constData(), packet.size()) != packet.size())
        throw std::runtime_error("Cannot write chunk " + name.toStdString());
    file.EndChunk();
}

QString ReplacedExtension(const QString &path, const QString &extension)
{
    // FileExtension keeps the dot, as OpenDB's comparisons show, so "D:/t/base.cdb" becomes
    // "D:/t/base.xdb".
    return path.left(path.size() - FileExtension(path).size()) + extension;
}

} // namespace

TdmCDS::TdmCDS(ErrorDisplay showError)
    : showError_(std::move(showError)), Plytki({QStringLiteral("ID"), false}), Info({kKey, true})
{
    FTiles = &Plytki;
    FInfo = &Info;
    const auto modified = [this] { FModified = true; };
    Plytki.OnChange = modified;
    Info.OnChange = modified;
}

TdmCDS::~TdmCDS()
{
    // Exceptions must not leave a destructor, so a failed save is only traced.
    try {
        CloseDB();
    } catch (const std::exception &error) {
        Trace(__LINE__, QString::fromStdString(error.what()));
    }
}

bool TdmCDS::OpenDB(const QString &path)
{
    const QString extension = FileExtension(path);
    if (extension != QStringLiteral(".cdb") && extension != QStringLiteral(".xdb"))
        return false;
    // CloseDB runs outside the try, so a failure to save the previous database propagates before
    // FFileName changes.
    CloseDB();
    FFileName = path;
    try {
        Load(extension);
        EnsureAutoIncValue();
    } catch (const std::exception &error) {
        const QString message = QString::fromStdString(error.what());
        if (showError_)
            showError_(message);
        else
            Trace(__LINE__, message);
        return false;
    }
    return true;
}

void TdmCDS::Load(const QString &extension)
{
    if (extension == QStringLiteral(".xdb")) {
        LoadFromXdb();
        // Reset after loading, so the file's own content does not count as a change.
        FModified = false;
        return;
    }
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(FFileName, file.errorString()));
    Plytki.LoadFromPacket(Decode(file.readAll(), FFileName));
    // Marked as changed so that closing rewrites the .cdb as an .xdb.
    FModified = true;
}

// A table saved without the next number gets one behind its largest.
void TdmCDS::EnsureAutoIncValue()
{
    if (!Plytki.Active())
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    // A stored nonzero value is kept. Otherwise IDs 3, 9 and 5 give 10, and an empty table gives
    // 1.
    if (Plytki.IntegerParameter("AUTOINCVALUE"))
        return;
    qint64 largest = 0;
    for (Plytki.First(); !Plytki.Eof(); Plytki.Next())
        largest = std::max(largest, Plytki.FieldValue(QStringLiteral("ID")).toLongLong());
    // The scan leaves the cursor at the end, so it is returned to the first row.
    Plytki.First();
    Plytki.SetIntegerParameter("AUTOINCVALUE", int32_t(largest + 1));
}

void TdmCDS::LoadFromXdb()
{
    TChunkFileStream file(FFileName, TChunkFileStream::Mode::OpenRead);
    // A file whose directory does not read leaves both sets unloaded. EnsureAutoIncValue then
    // raises for the closed tiles set, and OpenDB returns false.
    if (!file.ReadDirectory(kSignature))
        return;
    if (file.SelectChunk(kTilesChunk))
        Plytki.LoadFromPacket(Decode(ReadChunk(file), FFileName));
    // An .xdb without INFO gets an empty INFO set, so keys can be stored and saved.
    if (file.SelectChunk(kInfoChunk))
        Info.LoadFromPacket(Decode(ReadChunk(file), FFileName));
    else
        Info.CreateDataSet(InfoFields());
}

// The new file is complete before the old one is moved aside, so a failed
// save leaves the database where it was.
void TdmCDS::SaveToXdb()
{
    const bool converting = FileExtension(FFileName) != QStringLiteral(".xdb");
    const QString target = converting ? ReplacedExtension(FFileName, QStringLiteral(".xdb")) : FFileName;
    TChunkFileStream file(target, TChunkFileStream::Mode::Create);
    if (Plytki.Active())
        WriteChunk(file, kTilesChunk, Plytki);
    if (Info.Active())
        WriteChunk(file, kInfoChunk, Info);
    // The signature is written only after all chunks.
    file.WriteSignature(kSignature);
    if (!file.Commit())
        throw EDatabaseError(QStringLiteral("Cannot write file \"%1\"").arg(target));
    if (converting) {
        // A failed rename is only traced. The engine still switches to the .xdb, so later saves go
        // there.
        if (!QFile::rename(FFileName, FFileName + QStringLiteral("-old")))
            Trace(__LINE__, QStringLiteral("%1 not moved aside").arg(FFileName));
        FFileName = target;
    }
}

void TdmCDS::CloseDB()
{
    if (FModified) {
        SaveToXdb();
        FModified = false;
    }
    // Nothing of this file may show through a file opened next.
    Plytki.Unload();
    Info.Unload();
}

void TdmCDS::GetTableNames(QStringList &list, bool)
{
    list = {QStringLiteral("plytki"), QStringLiteral("info")};
}

TCommonDB::TTable TdmCDS::OpenTable(const QString &name)
{
    TTable table;
    // The sets stay owned by the engine, and any other name gives an empty TTable.
    if (name == QStringLiteral("plytki"))
        table.dataSet = &Plytki;
    else if (name == QStringLiteral("info"))
        table.dataSet = &Info;
    return table;
}

TDataSet *TdmCDS::OpenQuery(const QString &)
{
    // Returns null rather than raising, so callers must test the result.
    return nullptr;
}

void TdmCDS::ExecuteCommand(const QString &)
{
    throw Exception(QStringLiteral("ExecuteCommand is not possible"));
}

QString TdmCDS::GetInfo(const QString &key, const QString &defaultValue)
{
    if (Info.Active() && Info.Locate({kKey}, {key}, true))
        return Info.FieldText(kValue);
    return defaultValue;
}

void TdmCDS::SetInfo(const QString &key, const QString &value)
{
    if (key.isEmpty())
        return;
    // A .cdb loads no INFO set, so its first SetInfo creates one.
    if (!Info.Active())
        Info.CreateDataSet(InfoFields());
    if (Info.Locate({kKey}, {key}, true)) {
        Info.Edit();
    } else {
        Info.Append();
        // New keys are stored in upper case. Finding them again relies on the case-insensitive
        // Locate.
        Info.SetFieldValue(kKey, key.toUpper());
    }
    // An empty value is stored as null, not as an empty string.
    Info.SetFieldValue(kValue, value.isEmpty() ? QVariant() : QVariant(value));
    Info.Post();
}

// Leaves the list as the caller passed it.
void TdmCDS::GetKinds(QStringList &) {}
