#pragma once

#include "connection/remote_file.h"
#include "tests/server/range_store.h"

#include <QString>

namespace conntest {

// The file-list record of a program file below "Bin" whose gzip copy the
// test server's download scripts keep as `stored`.
inline TRemoteFile StoredProgramFile(const QString &name, const testserver::StoredFile &stored)
{
    TRemoteFile file;
    file.Name = name;
    file.Dir = QStringLiteral("Bin");
    file.Size = int64_t(stored.size);
    file.RemoteSize = int32_t(stored.remote_size);
    file.MD5 = QString::fromStdString(stored.md5);
    return file;
}

} // namespace conntest
