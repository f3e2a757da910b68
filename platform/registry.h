#pragma once

#include "platform/tdatetime.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <stdexcept>

// The registry the program was written against, kept as one .reg text file
// per root under <environment root>/registry. Every call reads the file as it
// is now, and every change locks the file, re-reads it and replaces it
// atomically, so several processes can share the store. A file that cannot
// be parsed reads as empty and is kept aside at the next change, the first
// as <file>.bad, later ones as <file>.bad.1, .bad.2 and so on. Temporary
// files that a killed writer left are removed by the next change. Anything
// but a regular file at the store's path is refused, unread and unchanged.

enum HKEY_ROOT { HKEY_CLASSES_ROOT, HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE };

enum TRegDataType { rdUnknown, rdString, rdExpandString, rdInteger, rdBinary };

class ERegistryException : public std::runtime_error {
public:
    explicit ERegistryException(const QString &message);
    QString Message() const { return QString::fromStdString(what()); }
};

namespace platform {

// "HKEY_CURRENT_USER" and so on.
QString RegistryRootName(HKEY_ROOT root);
// <environment root>/registry/<root name>.reg
QString RegistryFilePath(HKEY_ROOT root);
// Why the store of `root` reads as empty although something stands at its
// path (a damaged or too large file, a folder, a FIFO, a link to one);
// empty when the store reads as it is or is missing.
QString RegistryStoreProblem(HKEY_ROOT root);

} // namespace platform

class TRegistry {
public:
    TRegistry();
    explicit TRegistry(HKEY_ROOT root);

    HKEY_ROOT RootKey() const { return root_; }
    // Closes the current key.
    void SetRootKey(HKEY_ROOT root);

    // `key` is relative to the current key, or absolute when it starts with
    // "\". Without `canCreate` a missing key is not opened.
    bool OpenKey(const QString &key, bool canCreate);
    // Changes through a key opened this way fail: writes throw, deletes and
    // creating subkeys return false.
    bool OpenKeyReadOnly(const QString &key);
    // Afterwards calls act on the root key itself.
    void CloseKey();
    // Without leading backslash; empty on the root key.
    QString CurrentPath() const { return path_.join(u'\\'); }

    bool KeyExists(const QString &key);
    bool ValueExists(const QString &name);
    // Removes the key with all its subkeys; false when it is missing.
    bool DeleteKey(const QString &key);
    bool DeleteValue(const QString &name);

    TRegDataType GetDataType(const QString &name);
    // Bytes as Windows counts them (strings as UTF-16 with the terminator);
    // -1 when the value is missing.
    int GetDataSize(const QString &name);

    // "" when missing; throws for a value that is not a string.
    QString ReadString(const QString &name);
    void WriteString(const QString &name, const QString &value);
    void WriteExpandString(const QString &name, const QString &value);
    // Throws when missing or not a dword.
    int ReadInteger(const QString &name);
    void WriteInteger(const QString &name, int value);
    bool ReadBool(const QString &name);
    void WriteBool(const QString &name, bool value);
    // Eight bytes of binary data; throws when missing, not binary or of
    // another size.
    double ReadFloat(const QString &name);
    void WriteFloat(const QString &name, double value);
    TDateTime ReadDateTime(const QString &name);
    void WriteDateTime(const QString &name, TDateTime value);
    // Copies the data into `buffer` and returns its size; 0 when the value is
    // missing; throws for a string or dword, or when `bufSize` is too small.
    int ReadBinaryData(const QString &name, void *buffer, int bufSize);
    // The data of a binary value; empty when missing; throws as above.
    QByteArray ReadBinary(const QString &name);
    void WriteBinaryData(const QString &name, const void *buffer, int bufSize);

    QStringList GetKeyNames();
    QStringList GetValueNames();

private:
    bool ResolveKey(const QString &key, QStringList *path, bool *relative) const;
    bool LookupValue(const QString &name, quint32 *type, QByteArray *data) const;
    QByteArray BinaryData(const QString &name) const;
    void WriteValue(const QString &name, quint32 type, const QByteArray &data);

    HKEY_ROOT root_;
    QStringList path_;
    bool readOnly_ = false;
};

// While a batch of a root lives, this thread's changes to that root go to the
// store in one write when it ends, and this thread reads them at once; other
// processes and threads wait for the store's lock until then and see the
// changes together. Each write of the store waits for the disk, and the
// first start of the program seeds several values in a row. A batch whose
// store could not be locked or read leaves every call to act on its own.
// A failure of the final write is warned about by the store, not thrown.
// Batches of several roots nest in the order HKEY_CLASSES_ROOT,
// HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, the order in which every thread and
// process takes the stores' locks. While a thread holds a batch of a root,
// a batch it opens of a root earlier in that order throws
// ERegistryException, and its changes of such a root fail (writes throw,
// the other calls return false).
class TRegistryBatch {
public:
    explicit TRegistryBatch(HKEY_ROOT root);
    ~TRegistryBatch();
    TRegistryBatch(const TRegistryBatch &) = delete;
    TRegistryBatch &operator=(const TRegistryBatch &) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};
