#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstddef>
#include <set>

namespace testsupport {

// Distinct colours in a band of a screenshot (clipped to the picture): a
// blank or one-colour band has one or two.
inline std::size_t ColourCount(const QImage &image, QRect band)
{
    std::set<QRgb> colours;
    band = band.intersected(image.rect());
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

// How many of a band's pixels (clipped to the picture) `wanted` holds for.
template <typename Predicate>
int CountPixels(const QImage &image, QRect band, Predicate wanted)
{
    band = band.intersected(image.rect());
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x)
            count += wanted(QColor(image.pixel(x, y))) ? 1 : 0;
    }
    return count;
}

// The share of a band's pixels (clipped to the picture) for which `wanted`
// holds.
template <typename Predicate>
double Share(const QImage &image, QRect band, Predicate wanted)
{
    const QRect clipped = band.intersected(image.rect());
    return clipped.isEmpty() ? 0 : double(CountPixels(image, clipped, wanted)) / (clipped.width() * clipped.height());
}

// A push button drawn as the one Enter presses: the style outlines it in
// the blue of its highlight, where it draws other buttons' outlines grey and
// the dialogs' bands carry at most a trace of blue. Marked when at least half
// an outline's worth of the button's pixels is that blue; unmarked when
// hardly any is.
inline int MarkPixels(const QImage &image, QRect button)
{
    return CountPixels(image, button, [](const QColor &colour) {
        return colour.blue() - colour.red() > 60 && colour.blue() > 100;
    });
}

inline bool ButtonMarked(const QImage &image, QRect button)
{
    return MarkPixels(image, button) >= button.width() + button.height();
}

inline bool ButtonUnmarked(const QImage &image, QRect button)
{
    return MarkPixels(image, button) <= (button.width() + button.height()) / 10;
}

} // namespace testsupport
