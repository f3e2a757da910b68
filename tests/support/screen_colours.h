#pragma once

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

} // namespace testsupport
