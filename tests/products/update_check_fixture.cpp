/*
 * Makes the fixture's connection module the global RuvDM for the length of each test and adds
 * helpers that serve text replies and write product files with a chosen modification time.
 */
#include "tests/products/update_check_fixture.h"

#include <QFile>

using testserver::Reply;

namespace prodtest {

void UpdateCheckFixture::SetUp()
{
    ServerOfferFixture::SetUp();
    // The module only exists once the base SetUp has run, so the global is set after it.
    RuvDM = dm_.get();
}

void UpdateCheckFixture::TearDown()
{
    // Cleared before the base teardown, so the global never points at a module already destroyed.
    RuvDM = nullptr;
    ServerOfferFixture::TearDown();
}

void UpdateCheckFixture::ServeIndex(const QString &text)
{
    ServeText("/index-test.php", text.toLatin1());
}

void UpdateCheckFixture::ServeText(const std::string &path, const QByteArray &text)
{
    server_.Serve(path, Reply::Text(text.toStdString()));
}

void UpdateCheckFixture::WriteLocal(const QString &relative, const QDateTime &time, const QByteArray &bytes)
{
    const QString path = ProductFolder() + relative;
    testsupport::WriteFile(path, bytes);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
}

QDateTime At(const char *text)
{
    // No time spec is given, so the parsed time is local and comparable to file times written with
    // WriteLocal.
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace prodtest
