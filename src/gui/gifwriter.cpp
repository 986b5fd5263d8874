/*
 * Encodes one palette image as GIF89 into a QByteArray with giflib. giflib writes through a
 * callback that appends each output block to the array passed as its user data. The palette is
 * padded to a power of two, and a graphics control extension carries the transparent index.
 */
#include "gui/gifwriter.h"

#include <vector>

namespace {
int appendBytes(GifFileType* gif, const GifByteType* bytes, int length)
{
    static_cast<QByteArray*>(gif->UserData)->append(reinterpret_cast<const char*>(bytes), length);
    return length;
}
}  // namespace

QByteArray WriteGif(int width, int height, const GifColorType* colors, int colorCount,
                    const GifByteType* pixels, int transparentIndex)
{
    // GifBitSize gives the smallest bit count whose power of two holds colorCount, so 5 colours
    // need 3 bits and a map of 8.
    const int bits = GifBitSize(colorCount);
    // The colour map must fill a power of two; the unused entries are black.
    std::vector<GifColorType> map(size_t(1) << bits, GifColorType{0, 0, 0});
    std::copy(colors, colors + colorCount, map.begin());

    QByteArray out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, appendBytes, &error);
    if (!gif)
        return {};
    ColorMapObject* colorMap = GifMakeMapObject(int(map.size()), map.data());
    // A transparent index of -1 is giflib's value for no transparent colour.
    GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, transparentIndex};
    GifByteType extension[4];
    const size_t extensionSize = EGifGCBToExtension(&control, extension);
    // The graphics control extension requires GIF89.
    EGifSetGifVersion(gif, true);
    // The steps go screen descriptor, then the extension, then the image descriptor, because the
    // extension must precede the image it applies to. The image has no local colour map and is not
    // interlaced.
    bool ok = colorMap && EGifPutScreenDesc(gif, width, height, bits, 0, colorMap) == GIF_OK &&
              EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionSize), extension) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, width, height, false, nullptr) == GIF_OK;
    // Rows are written one at a time, each taking `width` indexes from y * width, and writing
    // stops at the first failure.
    for (int y = 0; ok && y < height; ++y)
        ok = EGifPutLine(gif, const_cast<GifByteType*>(pixels) + size_t(y) * size_t(width), width) ==
             GIF_OK;
    GifFreeMapObject(colorMap);
    // The file is closed in every case so its handle is released. A failure while writing or while
    // closing gives an empty array.
    if (EGifCloseFile(gif, &error) != GIF_OK || !ok)
        return {};
    return out;
}
