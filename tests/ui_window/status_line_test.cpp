// The status line draws one line of its fixed width: a notice of two lines
// (a heading above what failed, as it also stands over the tree) is shown
// with both lines' words on the one line, shortened in its middle when too
// long, and never with a line break, which the line's height would cut:
// judged by what it draws.
#include "tests/support/widget_application.h"
#include "ui/window/status_line.h"

#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPixmap>

#include <gtest/gtest.h>

namespace uitest {
namespace {

class StatusLineTest : public ::testing::Test, private testsupport::WidgetApplication {};

TEST_F(StatusLineTest, ANoticeOfTwoLinesIsShownOnOneLine)
{
    struct Case {
        const char *name;
        int width;
        bool shortened;
    };
    const QString heading = QStringLiteral("ERROR. Download failed...");
    const QString failed = QStringLiteral("ferrinadd.dll (download: HTTP/1.1 404 Not Found from http://127.0.0.1/f)");
    for (const Case &c : {Case {"room for it all", 826, false}, Case {"too long", 300, true}}) {
        TStatusLine line;
        line.setContentsMargins(4, 0, 4, 0);
        line.resize(c.width, 15);
        line.setText(heading + QLatin1Char('\n') + failed);
        const QString shown = line.ShownText();
        EXPECT_FALSE(shown.contains(QLatin1Char('\n'))) << c.name;
        EXPECT_TRUE(shown.startsWith(QStringLiteral("ERROR."))) << c.name << ": " << shown.toStdString();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("/f)"))) << c.name << ": " << shown.toStdString();
        EXPECT_EQ(shown == heading + QLatin1Char(' ') + failed, !c.shortened) << c.name << ": " << shown.toStdString();
        EXPECT_LE(line.fontMetrics().horizontalAdvance(shown), c.width - 8) << c.name;
        EXPECT_EQ(line.text(), heading + QLatin1Char('\n') + failed) << c.name << ": the whole text is kept";

        // What is drawn is that one line: the same pixels as a plain label
        // of the same size shows for the one-line text.
        const QString oneLine = heading + QLatin1Char(' ') + failed;
        QLabel expected(c.shortened ? line.fontMetrics().elidedText(oneLine, Qt::ElideMiddle, c.width - 8) : oneLine);
        expected.setTextFormat(Qt::PlainText);
        expected.setContentsMargins(4, 0, 4, 0);
        expected.resize(c.width, 15);
        EXPECT_TRUE(line.grab().toImage() == expected.grab().toImage()) << c.name << ": drawn otherwise";
    }
}

} // namespace
} // namespace uitest
