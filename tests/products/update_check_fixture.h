#pragma once

#include "tests/connection/server_offer_fixture.h"

#include <QDateTime>
#include <QString>

#include <string>

namespace prodtest {

// A connection module set as the global RuvDM that talks to the test server,
// run from a working folder of its own, with the products living in the
// updater's folder.
class UpdateCheckFixture : public conntest::ServerOfferFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // The index reply the server sends from now on.
    void ServeIndex(const QString &text);
    void ServeText(const std::string &path, const QByteArray &text);
    // A file of the product, `relative` to its folder, last written at `time`.
    void WriteLocal(const QString &relative, const QDateTime &time, const QByteArray &bytes = "x");
    QString ProductFolder() const { return dm_->ProgramFolder(); }
    QStringList ProgramLog() const { return dm_->ProgramLogLines(); }
};

QDateTime At(const char *text);  // "yyyy-MM-dd hh:mm:ss", local time

} // namespace prodtest
