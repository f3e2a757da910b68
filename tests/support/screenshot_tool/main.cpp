// Saves a picture of the whole screen of the X display in DISPLAY as PNG:
// ruv-screenshot FILE. tools/demo takes its pictures of the window on a
// virtual display with it. Exit code 1 when there is no screen or the file
// cannot be written.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: ruv-screenshot FILE.png\n");
        return 2;
    }
    // The picture is of the display the program runs on, never offscreen.
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    QScreen *screen = QGuiApplication::primaryScreen();
    const QString file = QString::fromLocal8Bit(argv[1]);
    if (!screen || !screen->grabWindow(0).save(file, "PNG")) {
        std::fprintf(stderr, "ruv-screenshot: cannot save the screen to %s\n", argv[1]);
        return 1;
    }
    return 0;
}
