#include "gui/pictureencoder.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <vector>

#include "gui/gifwriter.h"
#include "gui/pngwriter.h"

namespace {
// Median cut gives each palette entry the mean of its pixels: a white backdrop shared
// with the light edges of anti-aliased lines came out light grey, a grey box on a white
// page. An entry whose pixels are mostly one colour gets that colour exactly (a majority
// vote, two passes in constant memory).
void keepMajorityColours(const QImage& image, const std::vector<GifByteType>& pixels,
                         GifColorType* colors, int colorCount)
{
    std::vector<QRgb> candidate(size_t(colorCount), 0);
    std::vector<qint64> votes(size_t(colorCount), 0), total(size_t(colorCount), 0),
        hits(size_t(colorCount), 0);
    auto forEachOpaque = [&](auto&& visit) {
        for (int y = 0; y < image.height(); ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(line[x]) >= 128)
                    visit(pixels[size_t(y) * size_t(image.width()) + size_t(x)], line[x] & 0xffffffu);
        }
    };
    forEachOpaque([&](GifByteType index, QRgb rgb) {
        if (votes[index] == 0)
            candidate[index] = rgb;
        votes[index] += candidate[index] == rgb ? 1 : -1;
    });
    forEachOpaque([&](GifByteType index, QRgb rgb) {
        ++total[index];
        hits[index] += candidate[index] == rgb ? 1 : 0;
    });
    for (int i = 0; i < colorCount; ++i)
        if (hits[size_t(i)] * 2 > total[size_t(i)])
            colors[i] = {GifByteType(qRed(candidate[size_t(i)])), GifByteType(qGreen(candidate[size_t(i)])),
                         GifByteType(qBlue(candidate[size_t(i)]))};
}

// Median cut to 255 colours; the last index is kept for pixels less than half covered,
// since GIF has one transparent colour and no partial alpha.
QByteArray encodeGif(const QImage& picture)
{
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const size_t count = size_t(width) * size_t(height);
    std::vector<GifByteType> red(count), green(count), blue(count), pixels(count);
    bool transparent = false;
    for (int y = 0; y < height; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            red[i] = GifByteType(qRed(line[x]));
            green[i] = GifByteType(qGreen(line[x]));
            blue[i] = GifByteType(qBlue(line[x]));
            transparent |= qAlpha(line[x]) < 128;
        }
    }
    GifColorType colors[256] = {};
    int colorCount = 255;
    if (GifQuantizeBuffer(unsigned(width), unsigned(height), &colorCount, red.data(), green.data(),
                          blue.data(), pixels.data(), colors) != GIF_OK)
        return {};
    keepMajorityColours(image, pixels, colors, colorCount);
    int transparentIndex = -1;
    if (transparent) {
        transparentIndex = colorCount++;
        colors[transparentIndex] = {255, 255, 255};
        for (int y = 0; y < height; ++y) {
            const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            for (int x = 0; x < width; ++x)
                if (qAlpha(line[x]) < 128)
                    pixels[size_t(y) * size_t(width) + size_t(x)] = GifByteType(transparentIndex);
        }
    }
    return WriteGif(width, height, colors, colorCount, pixels.data(), transparentIndex);
}
}

int GetEncoderClsid(const QString& mimeType, QByteArray* format)
{
    const QList<QByteArray> types = QImageWriter::supportedMimeTypes();
    for (int i = 0; i < types.size(); ++i) {
        if (QString::fromLatin1(types[i]) != mimeType)
            continue;
        const QList<QByteArray> formats = QImageWriter::imageFormatsForMimeType(types[i]);
        if (formats.isEmpty())
            return -1;
        if (format)
            *format = formats.first();
        return i;
    }
    return -1;
}

QByteArray EncodePicture(const QImage& image, const QString& format, const QString& mimeType)
{
    if (image.isNull())
        return {};
    if (format == QLatin1String("gif"))
        return encodeGif(image);
    // Not through Qt's writers, which load every image format plug-in first.
    if (format == QLatin1String("png"))
        return WritePng(image);
    // Encoded in memory: an encoder meeting a full disk would print to stderr.
    QByteArray writerFormat;
    if (GetEncoderClsid(mimeType, &writerFormat) < 0)
        return {};
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!QImageWriter(&buffer, writerFormat).write(image))
        return {};
    return bytes;
}
