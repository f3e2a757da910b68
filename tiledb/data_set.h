#pragma once

#include "platform/exceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

// An error of the data layer: a connection refused, a table or field that is
// not there, a statement the database rejects, a closed data set used.
class EDatabaseError : public Exception {
public:
    using Exception::Exception;
};

// A row that another transaction holds: the database did not wait for it.
// Worth another try later, unlike the other errors of a row.
class EDatabaseLockConflict : public EDatabaseError {
public:
    using EDatabaseError::EDatabaseError;
};

// A cursor over the rows of one table or query, after the manner of the data
// sets the tile database engines were written against: it is opened and
// closed, walked from the first row to the last, searched with Locate, and
// changed one row at a time through Edit or Append, SetFieldValue and Post.
//
// Field names are found without regard to letter case. A null value is a
// QVariant whose isNull() holds.
// Fixed-point numbers come as decimal texts, so no digit is lost on the way;
// blobs come as QByteArray.
//
// Misuse (a closed data set read, a field that is not there, Post outside an
// edit) raises EDatabaseError, as does every failure of the data layer.
class TDataSet {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    virtual ~TDataSet() = default;

    virtual bool Active() const = 0;
    virtual void Open() = 0;
    // Drops a pending edit.
    virtual void Close() = 0;
    // Reads the rows again; the cursor goes back to the first one.
    virtual void Refresh();

    virtual QStringList FieldNames() const = 0;
    bool HasField(const QString &name) const;
    virtual bool IsBlobField(const QString &name) const = 0;

    virtual int RecordCount() const = 0;
    bool IsEmpty() const { return RecordCount() == 0; }
    // 1 for the first row; 0 on an empty data set.
    virtual int RecNo() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    // Past the last row (at once on an empty data set).
    virtual bool Eof() const = 0;

    // The current row's value, or the edit buffer's while editing.
    virtual QVariant FieldValue(const QString &name) const = 0;
    bool IsNull(const QString &name) const;
    QString FieldText(const QString &name) const;

    // Moves to the first row whose key fields equal the values: texts with
    // their letter case unless `caseInsensitive`, numbers by value. False
    // leaves the cursor where it was.
    virtual bool Locate(const QStringList &keyFields, const QVariantList &values, bool caseInsensitive) = 0;

    virtual State GetState() const = 0;
    virtual void Edit() = 0;
    // A new empty row, written at Post.
    virtual void Append() = 0;
    virtual void SetFieldValue(const QString &name, const QVariant &value) = 0;
    // Writes the edit; when the write fails the edit stays pending and the
    // error is raised, so the caller can Cancel.
    virtual void Post() = 0;
    virtual void Cancel() = 0;
    virtual void Delete() = 0;
};

// True when two field values are the same by the rules of Locate.
bool SameFieldValue(const QVariant &a, const QVariant &b, bool caseInsensitive);

// Adds a value to a key text: two lists of values make the same text exactly
// when an exact Locate takes them for equal, so a hash of such texts finds
// rows as Locate does.
void AppendLocateKey(QString &key, const QVariant &value);
