// The group frame draws what the style's group box draws, at less cost: the
// two are compared pixel by pixel, with and without a title, at the sizes of
// the main window's two boxes. Its straight lines, filled rather than drawn as
// anti-aliased outlines, give the very pixels of the outlines.
#include "tests/support/widget_application.h"
#include "ui/window/group_frame.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace uitest {
namespace {

class GroupFrameTest : public ::testing::Test, private testsupport::WidgetApplication {
protected:
    // A widget does not own the style it is given.
    QImage Drawn(QGroupBox &box, QSize size, QStyle *style)
    {
        box.setStyle(style);
        box.resize(size);
        return box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    std::unique_ptr<QStyle> fusion_ {QStyleFactory::create(QStringLiteral("Fusion"))};
    std::unique_ptr<QStyle> windows_ {QStyleFactory::create(QStringLiteral("Windows"))};
};

struct Difference {
    int largest = 0; // of a colour channel
    int pixels = 0;  // that differ by more than a shade or two
};

Difference Compare(const QImage &a, const QImage &b)
{
    Difference difference;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y), q = b.pixelColor(x, y);
            const int channel = std::max({std::abs(p.red() - q.red()), std::abs(p.green() - q.green()),
                                          std::abs(p.blue() - q.blue())});
            difference.largest = std::max(difference.largest, channel);
            difference.pixels += channel > 2 ? 1 : 0;
        }
    }
    return difference;
}

TEST_F(GroupFrameTest, LooksAsTheStylesGroupBox)
{
    const struct {
        const char *title;
        QSize size;
    } cases[] = {{"W naszej najnowszej ofercie", {845, 133}}, {"Aktualizacje do pobrania", {845, 380}}, {"", {200, 80}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.title);
        QGroupBox styled(QString::fromUtf8(c.title));
        TGroupFrame ours(QString::fromUtf8(c.title));
        const QImage expected = Drawn(styled, c.size, fusion_.get());
        const QImage drawn = Drawn(ours, c.size, fusion_.get());
        ASSERT_EQ(drawn.size(), expected.size());
        // Only the anti-aliasing of the frame's rounded corners may differ,
        // and only a little.
        const Difference difference = Compare(drawn, expected);
        EXPECT_LE(difference.largest, 16);
        EXPECT_LE(difference.pixels, 4 * 8);
    }
}

// The frame as the anti-aliased rounded outlines draw it, over the whole box.
class OutlinedFrame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        QPainter painter(this);
        const int titleHeight = title().isEmpty()
                                    ? 0
                                    : std::max(style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, &option, this),
                                               option.fontMetrics.height());
        const QRect frame = style()
                                ->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxFrame, this)
                                .adjusted(1, titleHeight + 3 + 1, 0, 0);
        const QColor window = palette().color(QPalette::Window);
        const auto darker = [&window](int steps) {
            QColor colour = window;
            colour.setHsv(window.hsvHue(), window.hsvSaturation(), std::max(0, window.value() - steps), window.alpha());
            return colour;
        };
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(darker(24));
        painter.setBrush(darker(3));
        painter.drawRoundedRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5), 1.5, 1.5);
        painter.setPen(darker(7));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(frame).adjusted(1.5, 1.5, -1.5, -1.5), 1, 1);
        painter.restore();
        option.subControls &= ~QStyle::SC_GroupBoxFrame;
        style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
    }
};

TEST_F(GroupFrameTest, GivesThePixelsOfTheRoundedOutlines)
{
    const struct {
        const char *title;
        QSize size;
        QColor window;
    } cases[] = {{"W naszej najnowszej ofercie", {845, 133}, {}},
                 {"Aktualizacje do pobrania", {845, 380}, {}},
                 {"", {200, 80}, {}},
                 {"", {201, 81}, QColor(0x2f, 0x3f, 0x55)},
                 {"", {10, 10}, {}},
                 {"", {11, 30}, QColor(0xdf, 0xe7, 0xf1)},
                 {"", {12, 12}, QColor(Qt::white)},
                 {"", {6, 6}, {}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.title << " " << c.size.width() << "x" << c.size.height());
        OutlinedFrame outlined(QString::fromUtf8(c.title));
        TGroupFrame ours(QString::fromUtf8(c.title));
        if (c.window.isValid()) {
            for (QWidget *box : {static_cast<QWidget *>(&outlined), static_cast<QWidget *>(&ours)}) {
                QPalette palette = box->palette();
                palette.setColor(QPalette::Window, c.window);
                box->setPalette(palette);
            }
        }
        EXPECT_EQ(Drawn(ours, c.size, fusion_.get()), Drawn(outlined, c.size, fusion_.get()));
    }
}

// Any other style draws the box as it would draw a plain group box.
TEST_F(GroupFrameTest, LeavesOtherStylesTheirOwnFrame)
{
    ASSERT_TRUE(windows_);
    QGroupBox styled(QStringLiteral("Aktualizacje do pobrania"));
    TGroupFrame ours(QStringLiteral("Aktualizacje do pobrania"));
    EXPECT_EQ(Drawn(ours, {845, 380}, windows_.get()), Drawn(styled, {845, 380}, windows_.get()));
}

} // namespace
} // namespace uitest
