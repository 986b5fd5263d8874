#pragma once
// How large the pictures of plug-in sheets (charts, gauges) may be drawn. Their size
// comes from the document, and a document must not take the machine: a size beyond
// these bounds is drawn smaller, with its aspect ratio kept. Header only, on Qt Core,
// so the plug-ins' headless halves can size a picture without the graphics library.

#include <QSize>
#include <QtGlobal>
#include <algorithm>
#include <cmath>

inline constexpr int kMaxPictureSide = 8192;
// 64 MB as 32-bit pixels.
inline constexpr qint64 kMaxPicturePixels = qint64(4096) * 4096;

// The largest factor, at most `wanted`, by which a `width` by `height` picture may be
// enlarged and stay within the bounds; below 1 when the picture itself is beyond them.
inline double PictureScaleWithinBounds(double width, double height, double wanted)
{
    if (width <= 0 || height <= 0)
        return wanted;
    return std::min({wanted, kMaxPictureSide / width, kMaxPictureSide / height,
                     std::sqrt(double(kMaxPicturePixels) / width / height)});
}

// `width` by `height` (both positive) when within the bounds, else the largest size of
// that aspect ratio that is, no side below one pixel.
inline QSize BoundedPictureSize(qint64 width, qint64 height)
{
    const double scale = PictureScaleWithinBounds(double(width), double(height), 1.0);
    auto side = [scale](qint64 length) {
        return int(std::clamp<double>(std::floor(double(length) * scale), 1, kMaxPictureSide));
    };
    return {side(width), side(height)};
}
