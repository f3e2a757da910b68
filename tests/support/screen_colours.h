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

// The share of a band's pixels (clipped to the picture) for which `wanted`
// holds.
template <typename Predicate>
double Share(const QImage &image, QRect band, Predicate wanted)
{
    band = band.intersected(image.rect());
    int count = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x)
            count += wanted(QColor(image.pixel(x, y))) ? 1 : 0;
    }
    return band.isEmpty() ? 0 : double(count) / (band.width() * band.height());
}

} // namespace testsupport
