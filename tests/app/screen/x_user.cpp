/*
 * Acts as a user at the X display by running xdotool for each pointer move, key press and window
 * query, and reading what it prints. VisibleWindows lists the ids of visible named windows and
 * then asks for each one's geometry, and VisibleWindowOfSize takes the first of those whose size
 * matches. SetUpDrivenDisplay checks tools and privileges through CannotDriveARun first, then
 * starts openbox if asked, and only after that opens the root window.
 */
#include "tests/app/screen/x_user.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <unistd.h>

namespace apptest {

QString Xdotool(const QStringList &arguments)
{
    QProcess process;
    // Waits at most ten seconds, and returns whatever xdotool printed to standard output by then;
    // the text is empty when it could not start.
    process.start(QStandardPaths::findExecutable(QStringLiteral("xdotool")), arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

void Click(QPoint where)
{
    // --sync makes xdotool wait until the pointer has arrived before it presses button 1, so the
    // click lands at `where`.
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(where.x()),
             QString::number(where.y()), QStringLiteral("click"), QStringLiteral("1")});
}

void Keys(const QStringList &keys)
{
    Xdotool(QStringList {QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("100")} + keys);
}

void ParkPointer()
{
    Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QStringLiteral("0"), QStringLiteral("0")});
}

std::vector<std::pair<QString, QRect>> VisibleWindows()
{
    std::vector<std::pair<QString, QRect>> windows;
    // The name pattern "." matches every window whose name is not empty; ids come one per line,
    // and blank lines are dropped.
    const QStringList ids = Xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                                     QStringLiteral(".")})
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Takes x and y from "Position:" and width and height from "Geometry:". Because dots match
    // newlines, the two may sit on different lines. A window whose answer does not match is left
    // out of the list.
    static const QRegularExpression kGeometry(QStringLiteral(R"(Position: (-?\d+),(-?\d+).*Geometry: (\d+)x(\d+))"),
                                              QRegularExpression::DotMatchesEverythingOption);
    for (const QString &id : ids) {
        const auto match = kGeometry.match(Xdotool({QStringLiteral("getwindowgeometry"), id}));
        if (match.hasMatch())
            windows.emplace_back(id, QRect(match.captured(1).toInt(), match.captured(2).toInt(),
                                           match.captured(3).toInt(), match.captured(4).toInt()));
    }
    return windows;
}

std::optional<std::pair<QString, QRect>> VisibleWindowOfSize(QSize size)
{
    for (const auto &window : VisibleWindows()) {
        if (window.second.size() == size)
            return window;
    }
    return std::nullopt;
}

QString CannotDriveARun(bool asRoot)
{
    for (const char *tool : {"xdotool", "openbox"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QString::fromLatin1(tool) + QStringLiteral(" is not installed (tools/bootstrap installs it)");
    }
    // Root is checked only when the run asks for it.
    if (asRoot && ::geteuid() != 0)
        return QStringLiteral("not root");
    return {};
}

void SetUpDrivenDisplay(DrivenDisplay &display, bool asRoot, bool windowManager)
{
    if (const QString why = CannotDriveARun(asRoot); !why.isEmpty())
        GTEST_SKIP() << why.toStdString();
    if (windowManager) {
        ASSERT_TRUE(display.manager.Start());
    }
    display.screen.emplace();
    ASSERT_TRUE(display.screen->IsOpen()) << "no X display";
}

} // namespace apptest
