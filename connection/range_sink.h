#pragma once

#include <QFile>
#include <QIODevice>
#include <QString>

#include <functional>

class TRangeFollower;

// Where the body of one range reply goes: straight into the partial file at
// the range's offset, so a download never holds more than a block in memory.
// At most `limit` bytes are kept; more is dropped, and once the excess is
// clearly more than a stray byte or two `onOverflow` is called so the caller
// can cut the transfer. The file is created on the first byte when missing
// and never truncated; a symbolic link at its name is not followed (a write
// failure).
class TRangeSink : public QIODevice {
public:
    TRangeSink(QString path, qint64 offset, qint64 limit, std::function<void()> onOverflow = {});
    ~TRangeSink() override;

    qint64 Kept() const { return kept_; }
    bool Overflowed() const { return dropped_ > 0; }
    bool WriteFailed() const { return writeFailed_; }
    // Flushes to disk; false when the file could not be written.
    bool Finish();
    // Tells `follower` of every open, write and close of the file.
    void Follow(TRangeFollower *follower) { follower_ = follower; }

    bool isSequential() const override { return false; }
    bool seek(qint64 pos) override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    bool OpenFile();

    QFile file_;
    qint64 offset_;
    qint64 limit_;
    qint64 kept_ = 0;
    qint64 dropped_ = 0;
    bool writeFailed_ = false;
    std::function<void()> onOverflow_;
    TRangeFollower *follower_ = nullptr;
};
