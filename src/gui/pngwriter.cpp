#include "gui/pngwriter.h"

#include <QImage>
#include <algorithm>
#include <csetjmp>
#include <png.h>
#include <system_error>
#include <thread>
#include <vector>
#include <zlib.h>

namespace {
// Bands of rows are deflated on threads of their own: a band ends its deflate blocks on
// a byte boundary (a sync flush), so the bands joined after one zlib header, with the
// checksum of all rows, are the one stream the IDAT chunks hold. A band starts its
// dictionary afresh, which costs a little size on bands this tall.
constexpr int kBandRows = 128;
constexpr size_t kIdatBytes = size_t(1) << 20;

struct Band {
    std::vector<png_byte> deflated;
    uLong adler = 0;
    uLong length = 0;
    bool ok = false;
};

// Row `y` of `argb` (ARGB32, or RGB32 written without alpha) as the file's bytes.
void rowBytes(const QImage& argb, bool alpha, int y, png_bytep out)
{
    const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
        *out++ = png_byte(qRed(line[x]));
        *out++ = png_byte(qGreen(line[x]));
        *out++ = png_byte(qBlue(line[x]));
        if (alpha)
            *out++ = png_byte(qAlpha(line[x]));
    }
}

// Rows `first` to `end` with the "up" filter, deflated at level 1.
Band deflateBand(const QImage& argb, bool alpha, int first, int end, bool last)
{
    Band band;
    const size_t width = size_t(argb.width()) * (alpha ? 4 : 3);
    std::vector<png_byte> above(width, 0), current(width), filtered(width + 1);
    if (first > 0)
        rowBytes(argb, alpha, first - 1, above.data());
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return band;
    band.adler = adler32(0, nullptr, 0);
    size_t used = 0;
    bool ok = true;
    for (int y = first; ok && y < end; ++y) {
        rowBytes(argb, alpha, y, current.data());
        filtered[0] = PNG_FILTER_VALUE_UP;
        for (size_t i = 0; i < width; ++i)
            filtered[i + 1] = png_byte(current[i] - above[i]);
        std::swap(above, current);
        band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
        band.length += uLong(filtered.size());
        z.next_in = filtered.data();
        z.avail_in = uInt(filtered.size());
        const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        int result = Z_OK;
        do {
            if (band.deflated.size() - used < width + 64)
                band.deflated.resize(band.deflated.size() + std::max<size_t>(width * 4, 1 << 16));
            z.next_out = band.deflated.data() + used;
            z.avail_out = uInt(band.deflated.size() - used);
            result = deflate(&z, flush);
            used = band.deflated.size() - z.avail_out;
        } while (result == Z_OK && (z.avail_out == 0 || z.avail_in > 0 || (flush == Z_FINISH)));
        ok = flush == Z_FINISH ? result == Z_STREAM_END : result == Z_OK || result == Z_BUF_ERROR;
    }
    deflateEnd(&z);
    band.deflated.resize(used);
    band.ok = ok;
    return band;
}

// The zlib stream of all rows; empty when a band could not be deflated.
std::vector<png_byte> deflatedRows(const QImage& argb, bool alpha)
{
    const int height = argb.height();
    const int bands = std::clamp(height / kBandRows, 1, int(std::max(1u, std::thread::hardware_concurrency())));
    std::vector<Band> done(static_cast<size_t>(bands));
    auto run = [&](int b) {
        const int first = int(qint64(height) * b / bands);
        const int end = int(qint64(height) * (b + 1) / bands);
        done[size_t(b)] = deflateBand(argb, alpha, first, end, b + 1 == bands);
    };
    std::vector<std::jthread> threads;
    for (int b = 1; b < bands; ++b) {
        try {
            threads.emplace_back(run, b);
        } catch (const std::system_error&) {  // no thread to be had: here, then
            run(b);
        }
    }
    run(0);
    threads.clear();
    std::vector<png_byte> stream{0x78, 0x01};  // deflate, 32K window, fastest
    uLong adler = adler32(0, nullptr, 0);
    for (const Band& band : done) {
        if (!band.ok)
            return {};
        stream.insert(stream.end(), band.deflated.begin(), band.deflated.end());
        adler = adler32_combine(adler, band.adler, z_off_t(band.length));
    }
    for (int shift = 24; shift >= 0; shift -= 8)
        stream.push_back(png_byte(adler >> shift));
    return stream;
}

void appendBytes(png_structp png, png_bytep bytes, size_t length)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(bytes),
                                                          qsizetype(length));
}

void noFlush(png_structp) {}

// A libpng error comes back to the setjmp here by longjmp: this frame holds nothing
// that needs destroying. `argb` is ARGB32, or RGB32 when written without alpha.
bool encode(png_structp png, png_infop info, const QImage& argb, const std::vector<png_byte>& rows,
            QByteArray* out)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_set_write_fn(png, out, appendBytes, noFlush);
    const bool alpha = argb.format() == QImage::Format_ARGB32;
    png_set_IHDR(png, info, png_uint_32(argb.width()), png_uint_32(argb.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    if (argb.dotsPerMeterX() > 0 && argb.dotsPerMeterY() > 0)
        png_set_pHYs(png, info, png_uint_32(argb.dotsPerMeterX()), png_uint_32(argb.dotsPerMeterY()),
                     PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (size_t at = 0; at < rows.size(); at += kIdatBytes)
        png_write_chunk(png, reinterpret_cast<png_const_bytep>("IDAT"), rows.data() + at,
                        std::min(kIdatBytes, rows.size() - at));
    png_write_chunk(png, reinterpret_cast<png_const_bytep>("IEND"), nullptr, 0);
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
    const std::vector<png_byte> rows = deflatedRows(argb, alpha);
    if (rows.empty())
        return {};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    QByteArray bytes;
    const bool written = info && encode(png, info, argb, rows, &bytes);
    png_destroy_write_struct(&png, &info);
    return written ? bytes : QByteArray();
}
