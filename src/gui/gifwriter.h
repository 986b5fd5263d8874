#pragma once
// One-frame GIF files built in memory with giflib. Shared by the program's picture files
// and the build tool that draws the KPI pictures, which differ only in how they choose
// their palettes.

#include <QByteArray>
#include <gif_lib.h>

// `pixels` holds width * height palette indexes, row after row; `colorCount` entries of
// `colors` are used (at most 256). `transparentIndex` is -1 for none. Empty on failure.
QByteArray WriteGif(int width, int height, const GifColorType* colors, int colorCount,
                    const GifByteType* pixels, int transparentIndex);
