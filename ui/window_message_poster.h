#pragma once

#include <QString>

// The registered messages to the design programs' window (class TFakeForm).
// Nothing waits for or reads an answer.
inline const QString kMessageRun = QStringLiteral("C_RUN");
inline const QString kMessageHide = QStringLiteral("C_HIDE");
inline const QString kMessageShow = QStringLiteral("C_SHOW");
inline const QString kMessageAlive = QStringLiteral("C_ALIVE");
inline const QString kMessageLock = QStringLiteral("C_LOCK");
inline const QString kMessageUnlock = QStringLiteral("C_UNLOCK");

class IWindowMessagePoster {
public:
    virtual ~IWindowMessagePoster() = default;
    // Posts the message registered as `name`, parameters 0; the result is ignored.
    virtual void Post(const QString &name) = 0;
};

// Posts to the top-level window of class TFakeForm, when one exists.
class TFakeFormPoster : public IWindowMessagePoster {
public:
    void Post(const QString &name) override;
};
