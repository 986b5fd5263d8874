#include "gui/pngwriter.h"

#include <QImage>
#include <csetjmp>
#include <png.h>
#include <vector>

namespace {
void appendBytes(png_structp png, png_bytep bytes, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes),
                                                          qsizetype(length));
}

void noFlush(png_structp) {}

// A libpng error comes back to the setjmp here by longjmp: this frame holds nothing
// that needs destroying. `argb` is ARGB32, or RGB32 when written without alpha; `row`
// holds one line as written.
bool encode(png_structp png, png_infop info, const QImage& argb, png_bytep row, QByteArray* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    const bool alpha = argb.format() == QImage::Format_ARGB32;
    png_set_IHDR(png, info, png_uint_32(argb.width()), png_uint_32(argb.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (argb.dotsPerMeterX() > 0 && argb.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(argb.dotsPerMeterX()), png_uint_32(argb.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        png_bytep byte = row;
        for (int x = 0; x < argb.width(); ++x) {
            *byte++ = png_byte(qRed(line[x]));
            *byte++ = png_byte(qGreen(line[x]));
            *byte++ = png_byte(qBlue(line[x]));
            if (alpha)
                *byte++ = png_byte(qAlpha(line[x]));
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    return true;
}
}  // namespace

QByteArray WritePng(const QImage& image)
{
    if (image.isNull())
        return {};
    // Pixels in bytes a line at a time: Qt's conversion of a whole picture this size
    // waits for the pool's threads, which on a busy machine took longer than writing.
    const bool alpha = image.hasAlphaChannel();
    const QImage argb = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (argb.isNull())
        return {};
    std::vector<png_byte> row(size_t(argb.width()) * (alpha ? 4 : 3));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QByteArray bytes;
    const bool written = info && encode(png, info, argb, row.data(), &bytes);
    png_destroy_write_struct(&png, &info);
    return written ? bytes : QByteArray();
}
