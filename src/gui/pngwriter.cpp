#include "gui/pngwriter.h"

#include <QImage>
#include <csetjmp>
#include <png.h>

namespace {
void appendBytes(png_structp png, png_bytep bytes, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes),
                                                          qsizetype(length));
}

void noFlush(png_structp) {}

// A libpng error comes back to the setjmp here by longjmp: this frame holds nothing
// that needs destroying.
bool encode(png_structp png, png_infop info, const QImage& rows, QByteArray* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendBytes, noFlush);
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    const bool alpha = rows.format() == QImage::Format_RGBA8888;
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (rows.dotsPerMeterX() > 0 && rows.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(rows.dotsPerMeterX()), png_uint_32(rows.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    return true;
}
}  // namespace

QByteArray WritePng(const QImage& image)
{
    if (image.isNull())
        return {};
    // Byte order R, G, B (, A) on every platform, as PNG stores it.
    const QImage rows =
        image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    if (rows.isNull())
        return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QByteArray bytes;
    const bool written = info && encode(png, info, rows, &bytes);
    png_destroy_write_struct(&png, &info);
    return written ? bytes : QByteArray();
}
