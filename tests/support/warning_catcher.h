#pragma once

#include <QStringList>
#include <QtGlobal>

namespace testsupport {

// Collects the lines Qt's message functions (qWarning and the like) give
// for the life of the object, from none.
class WarningCatcher {
public:
    WarningCatcher()
    {
        Lines().clear();
        previous_ = qInstallMessageHandler(&Catch);
    }
    ~WarningCatcher() { qInstallMessageHandler(previous_); }
    WarningCatcher(const WarningCatcher &) = delete;
    WarningCatcher &operator=(const WarningCatcher &) = delete;
    static QStringList &Lines()
    {
        static QStringList lines;
        return lines;
    }

private:
    static void Catch(QtMsgType, const QMessageLogContext &, const QString &text) { Lines().append(text); }
    QtMessageHandler previous_;
};

} // namespace testsupport
