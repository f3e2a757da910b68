#include "tests/app/screen/drawn_words.h"

#include <QFontMetrics>
#include <QHash>
#include <QPainter>
#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace apptest {

namespace {

// A pixel is ink when one of its channels is this far from the background:
// about half covered by a letter of any dark or saturated colour on a light
// ground.
constexpr int kInk = 100;
// A word's shape against the screen's. Small letters are compared pixel for
// pixel, where a start a part of a pixel away moves some edges. Larger
// ones, which a label may draw a size smaller to fit, are compared with
// their edges a pixel either way, and must then match wholly: Cyrillic
// letters like Latin ones make a looser match see Latin words.
constexpr int kLargeLetterPixels = 14;
constexpr double kSmallMismatchShare = 0.15;
constexpr double kLargeMismatchShare = 0;
constexpr int kLeastLetters = 4;
// A word starts wherever the line's letters before it end, between pixels
// too: it is drawn at each quarter of one.
constexpr qreal kShifts[] = {0, 0.25, 0.5, 0.75};

struct Mask {
    int width = 0;
    int height = 0;
    std::vector<char> ink;
    int count = 0;
    char at(int x, int y) const { return ink[std::size_t(y) * std::size_t(width) + std::size_t(x)]; }
};

QRgb MostCommonColour(const QImage &image)
{
    QHash<QRgb, int> counts;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            ++counts[line[x] | 0xff000000u];
    }
    QRgb most = 0;
    int best = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > best) {
            best = it.value();
            most = it.key();
        }
    }
    return most;
}

Mask InkOf(const QImage &picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_RGB32);
    const QRgb ground = MostCommonColour(image);
    Mask mask;
    mask.width = image.width();
    mask.height = image.height();
    mask.ink.resize(std::size_t(mask.width) * std::size_t(mask.height));
    for (int y = 0; y < mask.height; ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < mask.width; ++x) {
            const QRgb pixel = line[x];
            const int far = std::max({std::abs(qRed(pixel) - qRed(ground)), std::abs(qGreen(pixel) - qGreen(ground)),
                                      std::abs(qBlue(pixel) - qBlue(ground))});
            const char ink = far >= kInk ? 1 : 0;
            mask.ink[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = ink;
            mask.count += ink;
        }
    }
    return mask;
}

// The word drawn dark on white, starting `shift` of a pixel to the right,
// cut to its ink.
Mask Drawn(const QString &word, const QFont &font, qreal shift)
{
    const QFontMetrics metrics(font);
    const int margin = 4;
    QImage image(metrics.horizontalAdvance(word) + 2 * margin, metrics.height() + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(QPointF(margin + shift, margin + metrics.ascent()), word);
    }
    const Mask whole = InkOf(image);
    int left = whole.width, right = -1, top = whole.height, bottom = -1;
    for (int y = 0; y < whole.height; ++y) {
        for (int x = 0; x < whole.width; ++x) {
            if (whole.at(x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    Mask cut;
    if (right < 0)
        return cut;
    cut.width = right - left + 1;
    cut.height = bottom - top + 1;
    cut.ink.resize(std::size_t(cut.width) * std::size_t(cut.height));
    for (int y = 0; y < cut.height; ++y) {
        for (int x = 0; x < cut.width; ++x) {
            const char ink = whole.at(left + x, top + y);
            cut.ink[std::size_t(y) * std::size_t(cut.width) + std::size_t(x)] = ink;
            cut.count += ink;
        }
    }
    return cut;
}

// The mask with every pixel next to its ink inked too.
Mask Widened(const Mask &mask)
{
    Mask wide = mask;
    wide.count = 0;
    for (int y = 0; y < mask.height; ++y) {
        for (int x = 0; x < mask.width; ++x) {
            char ink = 0;
            for (int dy = -1; dy <= 1 && !ink; ++dy) {
                for (int dx = -1; dx <= 1 && !ink; ++dx) {
                    const int nx = x + dx;
                    const int ny = y + dy;
                    ink = nx >= 0 && ny >= 0 && nx < mask.width && ny < mask.height ? mask.at(nx, ny) : 0;
                }
            }
            wide.ink[std::size_t(y) * std::size_t(mask.width) + std::size_t(x)] = ink;
            wide.count += ink;
        }
    }
    return wide;
}

// The screen's ink, as it is and a pixel wider.
struct Screen {
    Mask ink;
    Mask wide;
};

// A word as drawn here, with its first inked pixel: no place whose screen
// has no ink there can show it.
struct Word {
    Mask ink;
    Mask wide;
    int anchorX = 0;
    int anchorY = 0;
    bool loose = false;
};

Word WordOf(Mask ink, bool loose)
{
    Word word;
    word.loose = loose;
    for (int i = 0; i < int(ink.ink.size()); ++i) {
        if (ink.ink[std::size_t(i)]) {
            word.anchorX = i % ink.width;
            word.anchorY = i / ink.width;
            break;
        }
    }
    word.wide = Widened(ink);
    word.ink = std::move(ink);
    return word;
}

// Strictly, the word's pixels are the screen's; loosely, the word's ink has
// the screen's at or next to it, and the screen's ink in the word's box has
// the word's at or next to it.
bool Matches(const Screen &screen, const Word &word, int left, int top, int allowed)
{
    const Mask &seen = word.loose ? screen.wide : screen.ink;
    if (!seen.at(left + word.anchorX, top + word.anchorY))
        return false;
    int mismatches = 0;
    for (int y = 0; y < word.ink.height; ++y) {
        for (int x = 0; x < word.ink.width; ++x) {
            const bool mismatch = word.loose ? (word.ink.at(x, y) ? !screen.wide.at(left + x, top + y)
                                                                  : screen.ink.at(left + x, top + y) && !word.wide.at(x, y))
                                             : screen.ink.at(left + x, top + y) != word.ink.at(x, y);
            if (mismatch && ++mismatches > allowed)
                return false;
        }
    }
    return true;
}

bool Shows(const Screen &screen, const Word &word)
{
    if (word.ink.count == 0 || word.ink.width > screen.ink.width || word.ink.height > screen.ink.height)
        return false;
    const int allowed = int(word.ink.count * (word.loose ? kLargeMismatchShare : kSmallMismatchShare));
    for (int top = 0; top + word.ink.height <= screen.ink.height; ++top) {
        for (int left = 0; left + word.ink.width <= screen.ink.width; ++left) {
            if (Matches(screen, word, left, top, allowed))
                return true;
        }
    }
    return false;
}

} // namespace

QStringList WordsOf(const QString &sentence)
{
    static const QRegularExpression kPlaceholder(QStringLiteral("%\\d"));
    static const QRegularExpression kEnds(QStringLiteral("^\\W+|\\W+$"));
    QStringList words;
    for (QString word : QString(sentence).replace(kPlaceholder, QStringLiteral(" ")).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        word.remove(kEnds);
        if (word.size() >= kLeastLetters && !words.contains(word))
            words.append(word);
    }
    return words;
}

QStringList WordsShown(const QImage &shot, const QStringList &words, const QList<QFont> &fonts)
{
    Screen screen;
    screen.ink = InkOf(shot);
    screen.wide = Widened(screen.ink);
    QStringList shown;
    for (const QString &word : words) {
        const auto shows = [&] {
            for (const QFont &font : fonts) {
                // Larger letters, matched loosely, need no start between
                // pixels.
                const bool large = QFontMetrics(font).height() >= kLargeLetterPixels;
                for (const qreal shift : kShifts) {
                    if (Shows(screen, WordOf(Drawn(word, font, shift), large)))
                        return true;
                    if (large)
                        break;
                }
            }
            return false;
        };
        if (shows())
            shown.append(word);
    }
    return shown;
}

} // namespace apptest
