#pragma once
// How many colours a picture shows: a drawn chart has several, an empty or flat one few.

#include <QImage>
#include <QSet>

inline int ColourCount(const QImage& image)
{
    QSet<QRgb> seen;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            seen.insert(image.pixel(x, y));
    return int(seen.size());
}
