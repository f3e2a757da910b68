#include "environment/url_table.h"
#include "tests/ui/advert_fixture.h"
#include "ui/webview/banner_page_view.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

namespace uitest {
namespace {

std::string Png(int width, int height, QColor colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

bool Near(QColor actual, QColor expected)
{
    return std::abs(actual.red() - expected.red()) < 16 && std::abs(actual.green() - expected.green()) < 16
        && std::abs(actual.blue() - expected.blue()) < 16;
}

class BannerStripTest : public AdvertFixture {
protected:
    // What the X server shows where the strip is.
    QImage Screenshot(const QWidget &strip) const
    {
        const QPoint origin = strip.mapToGlobal(QPoint(0, 0));
        return strip.screen()->grabWindow(0, origin.x(), origin.y(), strip.width(), strip.height()).toImage();
    }
};

TEST_F(BannerStripTest, SampleBannersShowInTheStripAndClicksGoOutside)
{
    const QColor red(220, 30, 30), blue(30, 60, 220), green(0, 255, 0);
    ServePicture("red.png", Png(300, 100, red));
    ServePicture("blue.png", Png(200, 100, blue));
    testserver::Reply style = testserver::Reply::Text("body { background: #00ff00; margin: 0 }");
    style.content_type = "text/css";
    // The browser would keep the connection for later pages, and the
    // server's end would wait for it.
    style.headers.push_back({"Connection", "close"});
    server_.Serve("/banery-test/BannersStyle.css", style);
    ServeList(BannerList({"Id=21\r\nPicName=red.png\r\nPicDir=banery\r\nPicFreq=1\r\nwidth=300\r\nheight=100",
                          "Id=22\r\nPicName=blue.png\r\nPicDir=banery\r\nPicFreq=1\r\nwidth=200\r\nheight=100"}));

    TBannerPageView strip;
    std::vector<QUrl> opened;
    strip.OpenExternal = [&](const QUrl &url) { opened.push_back(url); };
    TAdvertManager *manager = TAdvertManager::GetInstance();
    // Every page draws the red banner, then the blue one.
    manager->SetRandom([turn = 0]() mutable { return turn++ % 2; });
    strip.OnDocumentComplete = [manager](bool) { manager->DocumentComplete(); };
    timer_.setInterval(10);
    manager->Start(&strip, &timer_);
    strip.move(40, 40);
    strip.show();
    strip.load(QUrl(QStringLiteral("about:blank")));

    // The page is ready once the X server shows both pictures on the style
    // sheet's background.
    QImage shot;
    QElapsedTimer clock;
    clock.start();
    bool shown = false;
    while (!shown && clock.elapsed() < 90000) {
        QApplication::processEvents(QEventLoop::AllEvents, 50);
        shot = Screenshot(strip);
        shown = shot.width() == 816 && Near(shot.pixelColor(150, 50), red) && Near(shot.pixelColor(400, 50), blue)
            && Near(shot.pixelColor(700, 50), green);
    }
    const QString path = qEnvironmentVariable("QUILLON_SCREENSHOT");
    if (!path.isEmpty())
        shot.save(path);
    ASSERT_TRUE(shown) << "the strip did not show the banners within 90 s; see " << path.toStdString();

    // A click goes to the user's browser; the strip stays where it is.
    const QUrl page = strip.url();
    strip.page()->runJavaScript(QStringLiteral("document.querySelector('a').click();"));
    clock.restart();
    while (opened.empty() && clock.elapsed() < 30000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], QUrl(UrlBannerSave + QStringLiteral("?bannIndex=21")));
    EXPECT_EQ(strip.url(), page);
}

TEST(BannerPageView, OnlyWebAddressesOpen)
{
    EXPECT_TRUE(TBannerPageView::IsOpenableUrl(QUrl(QStringLiteral("http://example.test/a"))));
    EXPECT_TRUE(TBannerPageView::IsOpenableUrl(QUrl(QStringLiteral("HTTPS://example.test/"))));
    for (const char *url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://x/", "", "data:text/html,x"})
        EXPECT_FALSE(TBannerPageView::IsOpenableUrl(QUrl(QString::fromLatin1(url)))) << url;
}

} // namespace
} // namespace uitest

namespace {

// The display's graphics driver is unloaded when the application closes its
// display, before the leak check at exit; what the driver keeps until then
// would be reported from no library, and no suppression can name it. Every
// library loaded by now stays, so each allocation keeps its library's name.
void KeepLoadedLibraries()
{
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *) {
            if (info->dlpi_name && *info->dlpi_name)
                ::dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            return 0;
        },
        nullptr);
}

} // namespace

// The browser's clean-up needs the application object to end before the
// process does, so it lives here rather than in a static.
int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const int result = RUN_ALL_TESTS();
    KeepLoadedLibraries();
    return result;
}
