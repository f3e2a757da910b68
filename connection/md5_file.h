#pragma once

#include "connection/md5_stream.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <thread>

// MD5 of a file as the server lists it: 32 upper-case hexadecimal digits;
// empty when the file cannot be opened or read.
QString Md5HexOfFile(const QString &path);
// The same of an open file, read from its current offset to its end.
QString Md5HexOfOpenFile(int fd);

// Hashes one file on a thread of its own so the caller can keep its window
// alive meanwhile. Created idle; SetFileName, then Resume; the result can be
// read once Finished() says so.
class TCheckMd5Thread {
public:
    TCheckMd5Thread() = default;
    ~TCheckMd5Thread();
    TCheckMd5Thread(const TCheckMd5Thread &) = delete;
    TCheckMd5Thread &operator=(const TCheckMd5Thread &) = delete;

    void SetFileName(const QString &fileName) { fileName_ = fileName; }
    void Resume();
    bool Finished() const { return finished_.load(std::memory_order_acquire); }
    void WaitFor();
    QString GetResult() const { return Finished() ? result_ : QString(); }

private:
    void Execute();

    QString fileName_;
    QString result_;
    std::atomic<bool> finished_ {false};
    std::thread thread_;
};
