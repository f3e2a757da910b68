#pragma once

#include "tiledb/client_data_set.h"
#include "tiledb/row_data_set.h"

#include <functional>
#include <optional>

// One table of a client data set, held whole in memory: loaded from a data
// packet, changed through the data-set operations, saved as a packet again.
// Changes live only in memory until the owner saves them; OnChange tells it
// after every post and delete.
//
// An integer field whose SUBTYPE is "Autoinc" is numbered from the data
// set's parameter AUTOINCVALUE, which always names the next free number.
// One field may be a unique key (letter case counted or not); a post that
// would repeat a key, or leave a required field empty, raises EDatabaseError.
class TClientDataSet : public TRowDataSet {
public:
    struct TUniqueKey {
        QString field;  // empty: no key
        bool caseInsensitive = false;
    };

    TClientDataSet();
    explicit TClientDataSet(TUniqueKey key);

    // Replaces the table with the packet's, its change log merged, and opens
    // it.
    void LoadFromPacket(const cds::DataSet &packet);
    // Replaces the table with an empty one of these fields and opens it.
    void CreateDataSet(const QList<cds::Field> &fields);
    // The table as it stands, every record unmodified. Raises EDatabaseError
    // when no table was loaded.
    cds::DataSet SavePacket() const;

    // An integer parameter of the data set; nothing when it is absent or no
    // integer.
    std::optional<qint64> IntegerParameter(const QByteArray &name) const;
    void SetIntegerParameter(const QByteArray &name, int32_t value);

    void Close() override;
    // Closes and forgets the table: opening again fails until one is loaded.
    void Unload();
    void Append() override;

    std::function<void()> OnChange;

protected:
    void LoadRows(QList<TColumn> &columns, QList<QVariantList> &rows) override;
    void WriteUpdate(const TChange &change) override;
    void WriteInsert(const TChange &change) override;
    void WriteDelete(const QVariantList &oldRow) override;

private:
    void CheckRow(const QVariantList &row, int ownIndex) const;
    int AutoIncField() const;
    void Changed();

    TUniqueKey key_;
    cds::DataSet packet_;  // fields and parameters; the rows while closed
    bool loaded_ = false;
};
