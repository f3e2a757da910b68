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
// A word's shape against the screen's: the letters may be placed a fraction
// of a pixel apart, which moves their edges.
constexpr double kMismatchShare = 0.15;
constexpr int kLeastLetters = 4;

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

// The word drawn dark on white, cut to its ink.
Mask Drawn(const QString &word, const QFont &font)
{
    const QFontMetrics metrics(font);
    const int margin = 4;
    QImage image(metrics.horizontalAdvance(word) + 2 * margin, metrics.height() + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(margin, margin + metrics.ascent(), word);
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

bool Matches(const Mask &screen, const Mask &word, int left, int top, int allowed)
{
    int mismatches = 0;
    for (int y = 0; y < word.height; ++y) {
        for (int x = 0; x < word.width; ++x) {
            if (screen.at(left + x, top + y) != word.at(x, y) && ++mismatches > allowed)
                return false;
        }
    }
    return true;
}

bool Shows(const Mask &screen, const Mask &word)
{
    if (word.count == 0 || word.width > screen.width || word.height > screen.height)
        return false;
    const int allowed = int(word.count * kMismatchShare);
    for (int top = 0; top + word.height <= screen.height; ++top) {
        for (int left = 0; left + word.width <= screen.width; ++left) {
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
    const Mask screen = InkOf(shot);
    QStringList shown;
    for (const QString &word : words) {
        for (const QFont &font : fonts) {
            if (Shows(screen, Drawn(word, font))) {
                shown.append(word);
                break;
            }
        }
    }
    return shown;
}

} // namespace apptest
