// A client data set held in memory (change log merged at loading: each change finds the record it
// replaced through the packet's CHANGE_LOG, and an edited record keeps its first version's place;
// AUTOINCVALUE kept as the next free id, an optional unique key), and the engine of .cdb and .xdb
// files on two of them. A .cdb is converted at its first closing: the .xdb is written (through a
// temporary file) before the .cdb is renamed "-old", so a failed save moves nothing.
#include "tiledb/client_data_set_table.h"

#include "platform/ansi_codepage.h"

namespace {

const QByteArray kAutoIncValue = QByteArrayLiteral("AUTOINCVALUE");
// Merged into the rows at loading; a saved table has no log.
const QByteArray kChangeLog = QByteArrayLiteral("CHANGE_LOG");

bool IsAutoInc(const cds::Field &field)
{
    const cds::Property *subtype = field.Find(QByteArrayLiteral("SUBTYPE"));
    const auto text = subtype ? subtype->ToBytes() : std::nullopt;
    return (field.type & cds::kTypeMask) == cds::kInt && text && text->compare("Autoinc", Qt::CaseInsensitive) == 0;
}

} // namespace

TClientDataSet::TClientDataSet() = default;

TClientDataSet::TClientDataSet(TUniqueKey key) : key_(std::move(key)) {}

void TClientDataSet::LoadFromPacket(const cds::DataSet &packet)
{
    TRowDataSet::Close();
    packet_ = packet;
    packet_.rows = cds::MergedRows(packet);
    packet_.properties.removeIf([](const cds::Property &property) { return property.name == kChangeLog; });
    loaded_ = true;
    Open();
}

void TClientDataSet::CreateDataSet(const QList<cds::Field> &fields)
{
    cds::DataSet empty;
    empty.fields = fields;
    LoadFromPacket(empty);
}

cds::DataSet TClientDataSet::SavePacket() const
{
    if (!loaded_)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    cds::DataSet packet = packet_;
    if (Active()) {
        packet.rows.clear();
        for (const QVariantList &values : Rows())
            packet.rows.append({cds::kUnmodified, values, QBitArray(values.size())});
    }
    return packet;
}

std::optional<qint64> TClientDataSet::IntegerParameter(const QByteArray &name) const
{
    const cds::Property *property = packet_.Find(name);
    return property ? property->ToInteger() : std::nullopt;
}

void TClientDataSet::SetIntegerParameter(const QByteArray &name, int32_t value)
{
    packet_.Set(cds::Property::Integer(name, value));
}

// The rows go back into the packet, so that opening again shows them.
void TClientDataSet::Close()
{
    if (Active() && loaded_)
        packet_ = SavePacket();
    TRowDataSet::Close();
}

void TClientDataSet::Unload()
{
    TRowDataSet::Close();
    packet_ = {};
    loaded_ = false;
}

void TClientDataSet::Append()
{
    TRowDataSet::Append();
    const int field = AutoIncField();
    if (field >= 0)
        SetFieldValue(Columns()[field].name, IntegerParameter(kAutoIncValue).value_or(1));
}

void TClientDataSet::LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows)
{
    if (!loaded_)
        throw EDatabaseError(QStringLiteral("Missing data provider or data packet"));
    for (const cds::Field &field : packet_.fields)
        columns.append({platform::FromAnsi(field.name), (field.type & cds::kTypeMask) == cds::kBytes});
    for (const cds::Row &row : packet_.rows)
        rows.append(row.values);
}

void TClientDataSet::WriteUpdate(const TChange &change)
{
    CheckRow(change.newRow, RecNo() - 1);
    Changed();
}

void TClientDataSet::WriteInsert(const TChange &change)
{
    CheckRow(change.newRow, -1);
    const int field = AutoIncField();
    if (field >= 0) {
        const qint64 next = change.newRow[field].toLongLong() + 1;
        if (next > IntegerParameter(kAutoIncValue).value_or(0))
            SetIntegerParameter(kAutoIncValue, int32_t(next));
    }
    Changed();
}

void TClientDataSet::WriteDelete(const QVariantList &)
{
    Changed();
}

void TClientDataSet::CheckRow(const QVariantList &row, int ownIndex) const
{
    for (qsizetype i = 0; i < packet_.fields.size(); ++i) {
        if ((packet_.fields[i].attributes & cds::kRequired) && row[i].isNull())
            throw EDatabaseError(QStringLiteral("Field '%1' must have a value").arg(Columns()[i].name));
    }
    if (key_.field.isEmpty())
        return;
    const int key = RequireColumn(key_.field);
    const QList<QVariantList> &rows = Rows();
    for (int i = 0; i < rows.size(); ++i) {
        if (i != ownIndex && SameFieldValue(rows[i][key], row[key], key_.caseInsensitive))
            throw EDatabaseError(QStringLiteral("Key violation"));
    }
}

int TClientDataSet::AutoIncField() const
{
    for (qsizetype i = 0; i < packet_.fields.size(); ++i) {
        if (IsAutoInc(packet_.fields[i]))
            return int(i);
    }
    return -1;
}

void TClientDataSet::Changed()
{
    if (OnChange)
        OnChange();
}
