#pragma once

#include <QString>

#include <stdexcept>

// The exception family the program was written against: a message in UTF-16
// and a few kinds that callers tell apart. EAbort ends an operation silently.
class Exception : public std::runtime_error {
public:
    explicit Exception(const QString &message)
        : std::runtime_error(message.toStdString()), message_(message)
    {
    }
    const QString &Message() const { return message_; }

private:
    QString message_;
};

class EAbort : public Exception {
public:
    explicit EAbort(const QString &message = QStringLiteral("Operation aborted")) : Exception(message) {}
};

// A file could not be opened.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};
