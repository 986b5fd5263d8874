/*
 * Finishes a drawn chart into unpremultiplied ARGB32 at 96 dpi, optionally with opaque white made
 * transparent. It also turns a picture into raw bytes and back: a 12-byte header of width, height
 * and format, then the rows with no padding, and the reverse accepts only an exact length.
 */
#include "chartpixels.h"

#include <QImage>
#include <cstring>
#include <utility>

QImage FinishPicture(QImage drawn, bool clearWhite)
{
    if (drawn.format() != QImage::Format_ARGB32_Premultiplied)
        drawn = std::move(drawn).convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Unpremultiplied here in one pass: Qt's conversion splits a picture this size among
    // the pool's threads and waits for the last, which on a busy machine took longer
    // than the drawing.
    const int width = drawn.width();
    for (int y = 0; y < drawn.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(drawn.scanLine(y));
        for (int x = 0; x < width; ++x)
            line[x] = clearWhite && line[x] == 0xffffffffu ? 0u : qUnpremultiply(line[x]);
    }
    // The pixels are already unpremultiplied, so only the format tag changes and no second
    // conversion runs.
    drawn.reinterpretAsFormat(QImage::Format_ARGB32);
    drawn.setDotsPerMeterX(3780);  // 96 dpi
    drawn.setDotsPerMeterY(3780);
    return drawn;
}

QByteArray RawPicture(const QImage& image)
{
    const qint32 header[3] = {image.width(), image.height(), qint32(image.format())};
    QByteArray bytes(reinterpret_cast<const char*>(header), sizeof header);
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char*>(image.constScanLine(y)),
                     qsizetype(image.width()) * image.depth() / 8);
    return bytes;
}

QImage PictureFromRaw(const QByteArray& bytes)
{
    qint32 header[3];
    if (bytes.size() < qsizetype(sizeof header))
        return {};
    std::memcpy(header, bytes.constData(), sizeof header);
    const auto format = QImage::Format(header[2]);
    if (header[0] <= 0 || header[1] <= 0 || format <= QImage::Format_Invalid ||
        format >= QImage::NImageFormats)
        return {};
    QImage image(header[0], header[1], format);
    if (image.isNull())
        return {};
    const qsizetype line = qsizetype(image.width()) * image.depth() / 8;
    // The length must be exact: a 2 by 3 ARGB32 picture needs 12 header bytes plus 3 rows of 8,
    // that is 36.
    if (image.depth() % 8 != 0 || bytes.size() != qsizetype(sizeof header) + line * image.height())
        return {};
    const char* row = bytes.constData() + sizeof header;
    for (int y = 0; y < image.height(); ++y, row += line)
        std::memcpy(image.scanLine(y), row, size_t(line));
    return image;
}
