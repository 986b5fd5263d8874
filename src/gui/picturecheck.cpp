// Whether a file decodes as a picture. A page may name any file, and only pictures go
// out with it; the decoders live here, so the program itself links no Qt Gui.
#include <QImageReader>

extern "C" __attribute__((visibility("default"))) bool ZorvekDecodesAsPicture(const QString* path)
{
    QImageReader reader(*path);
    reader.setDecideFormatFromContent(true);
    return !reader.read().isNull();
}
