// The pictures plug-in sheets write for the report page: every offered format read back,
// the file and element names, and failures that leave neither file nor element.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include "model/app/zorvekapp.h"
#include "model/objects/binfosheet.h"
#include "model/objects/view.h"
#include "gui/picturewriter.h"
#include "output/fileidentity.h"
#include "output/picturefile.h"
#include "support/appfixture.h"

namespace {
class PictureView : public CView {
public:
    void Reload() override {}
};

// A gradient (more colours than GIF holds), an opaque red square and a clear corner.
QImage Sample()
{
    QImage image(120, 80, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, 120, 0);
    gradient.setColorAt(0, Qt::blue);
    gradient.setColorAt(1, Qt::yellow);
    painter.fillRect(0, 40, 120, 40, gradient);
    painter.fillRect(10, 10, 20, 20, Qt::red);
    return image;
}

class PictureFileTest : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        Register();
    }
    void TearDown() override
    {
        for (CBInfoSheet* sheet : theApp.m_arSheets)
            delete sheet;
        AppFixture::TearDown();
    }
    CBInfoSheet* AddSheet(CView* view)
    {
        auto* sheet = new CBInfoSheet(0);
        sheet->m_pView = view;
        theApp.m_arSheets.append(sheet);
        return sheet;
    }
};
}

TEST_F(PictureFileTest, EveryOfferedFormatReadsBack)
{
    struct Case {
        const char* format;
        const char* readAs;
        bool keepsAlpha;
    };
    for (const Case& c : {Case{"png", "png", true}, Case{"gif", "gif", true},
                          Case{"jpg", "jpeg", false}, Case{"bmp", "bmp", false},
                          Case{"tif", "tiff", true}}) {
        SCOPED_TRACE(c.format);
        const QString path = dataDir() + "pic." + c.format;
        ASSERT_TRUE(SavePicture(Sample(), path, c.format));
        QImageReader reader(path);
        EXPECT_EQ(reader.format(), c.readAs);
        const QImage read = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(read.size(), QSize(120, 80));
        const QColor red = read.pixelColor(20, 20);
        EXPECT_NEAR(red.red(), 255, 8);
        EXPECT_NEAR(red.green(), 0, 8);
        EXPECT_NEAR(red.blue(), 0, 8);
        // Across the gradient: the quantised GIF keeps the colours close.
        const QColor mid = read.pixelColor(60, 60);
        EXPECT_NEAR(mid.red(), 127, 16);
        EXPECT_NEAR(mid.blue(), 127, 16);
        if (c.keepsAlpha) {
            EXPECT_EQ(read.pixelColor(100, 5).alpha(), 0);
        }
    }
}

// A png holds the very pixels it was given, partly transparent ones too, whatever the
// image's format, and the picture's resolution.
TEST_F(PictureFileTest, APngKeepsEveryPixelAndTheResolution)
{
    QImage translucent = Sample();
    translucent.setPixelColor(100, 5, QColor(10, 200, 30, 77));
    translucent.setDotsPerMeterX(3780);  // 96 dpi
    translucent.setDotsPerMeterY(3780);
    for (const QImage& image : {translucent, Sample().convertToFormat(QImage::Format_RGB32),
                                Sample().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                                Sample().convertToFormat(QImage::Format_Indexed8)}) {
        SCOPED_TRACE(image.format());
        const QString path = dataDir() + "exact.png";
        ASSERT_TRUE(SavePicture(image, path, "png"));
        const QImage read(path);
        ASSERT_EQ(read.size(), image.size());
        EXPECT_EQ(read.hasAlphaChannel(), image.hasAlphaChannel());
        EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
        if (image.dotsPerMeterX() == 3780) {
            EXPECT_EQ(read.dotsPerMeterX(), 3780);
            EXPECT_EQ(read.dotsPerMeterY(), 3780);
        }
    }
}

// Tall pictures are deflated in bands, each row filtered against the one above it, across
// the bands' seams too: every height, with alpha and without, reads back as given.
TEST_F(PictureFileTest, APngOfAnyHeightKeepsEveryPixel)
{
    for (const int height : {1, 127, 128, 129, 383, 1000, 2049}) {
        for (const QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32}) {
            SCOPED_TRACE(std::to_string(height) + " rows, format " + std::to_string(format));
            QImage image(37, height, format);
            quint32 noise = 12345;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < image.width(); ++x) {
                    noise = noise * 1103515245u + 12345u;
                    // Runs of equal rows and of noise, as charts have.
                    image.setPixel(x, y, (y / 50) % 2 ? 0x80ff0000u + quint32(x) : noise);
                }
            if (format == QImage::Format_RGB32)
                image = image.convertToFormat(QImage::Format_ARGB32).convertToFormat(format);
            const QString path = dataDir() + "tall.png";
            ASSERT_TRUE(SavePicture(image, path, "png"));
            const QImage read(path);
            ASSERT_EQ(read.size(), image.size());
            EXPECT_EQ(read.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32));
        }
    }
}

// A picture of more colours than GIF holds: its flat areas keep their colours exactly, so
// a white backdrop stays white on a white page, not a light grey box.
TEST_F(PictureFileTest, FlatColoursOfAGifStayExact)
{
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient gradient(0, 0, 300, 0);
    gradient.setColorAt(0, QColor(250, 250, 250));
    gradient.setColorAt(1, QColor(40, 40, 40));
    painter.fillRect(0, 150, 300, 50, gradient);
    painter.fillRect(20, 20, 60, 60, QColor(32, 159, 223));
    painter.setPen(QPen(QColor(200, 200, 200), 0.7));
    for (int i = 0; i < 40; ++i)
        painter.drawLine(QPointF(100 + i * 4.3, 10), QPointF(110 + i * 4.1, 140));
    painter.end();
    const QString path = dataDir() + "flat.gif";
    ASSERT_TRUE(SavePicture(image, path, "gif"));
    const QImage read = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(read.size(), image.size());
    EXPECT_EQ(read.pixel(0, 0), qRgb(255, 255, 255));
    EXPECT_EQ(read.pixel(290, 100), qRgb(255, 255, 255));
    EXPECT_EQ(read.pixel(50, 50), qRgb(32, 159, 223));
}

// The same picture saved again is kept as written, unless someone changed or removed
// its file in between; another picture, or another format, is always written.
TEST_F(PictureFileTest, APictureSavedAgainIsWrittenOnlyWhenItsFileIsNotAsWritten)
{
    const QString path = dataDir() + "again.png";
    const QImage picture = Sample();
    const auto savedBytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(SavePicture(picture, path, "png"));
    const QByteArray written = savedBytes();

    QFile::remove(path);
    ASSERT_TRUE(SavePicture(picture, path, "png"));
    EXPECT_EQ(savedBytes(), written);

    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("someone else's");
    }
    ASSERT_TRUE(SavePicture(picture, path, "png"));
    EXPECT_EQ(savedBytes(), written);

    QImage changed = picture;
    changed.setPixelColor(100, 5, Qt::green);
    ASSERT_TRUE(SavePicture(changed, path, "png"));
    EXPECT_EQ(QImage(path).pixelColor(100, 5), QColor(Qt::green));

    ASSERT_TRUE(SavePicture(changed, path, "bmp"));
    EXPECT_TRUE(savedBytes().startsWith("BM"));
}

// A picture another process encoded: written as given, with its element; written again
// only when its bytes changed or its file is not as written; nothing for a view no
// sheet shows or for no bytes.
TEST_F(PictureFileTest, AnEncodedPictureIsWrittenOnlyWhenItsFileIsNotAsWritten)
{
    PictureView view;
    AddSheet(&view);
    const QString path = theApp.m_strHtmlDir + "Zorvek0.png";
    const auto savedBytes = [&] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    ASSERT_TRUE(QDir().mkpath(theApp.m_strHtmlDir));
    QString page = "<P>";
    ASSERT_TRUE(AppendSheetPictureFile("first", &view, "png", &page));
    EXPECT_EQ(page, "<P><img id=ZorvekSheet0 src=\"" + path + "\">");
    EXPECT_EQ(savedBytes(), "first");

    const struct {
        const char* before;  // written over the file first, if any
        QByteArray bytes;
        QByteArray kept;
    } cases[] = {
        {nullptr, "first", "first"},
        {"someone else's", "first", "first"},
        {nullptr, "second", "second"},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.bytes.toStdString());
        if (one.before) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(one.before);
        }
        QString more;
        ASSERT_TRUE(AppendSheetPictureFile(one.bytes, &view, "png", &more));
        EXPECT_EQ(more, "<img id=ZorvekSheet0 src=\"" + path + "\">");
        EXPECT_EQ(savedBytes(), one.kept);
    }
    // The file as written is kept, not written again (a new file would be another one).
    const FileIdentity before = FileIdentity::Of(path);
    ASSERT_TRUE(AppendSheetPictureFile("second", &view, "png", &page));
    EXPECT_TRUE(FileIdentity::Of(path) == before);

    PictureView lonely;
    QString unchanged = "<P>";
    EXPECT_FALSE(AppendSheetPictureFile("bytes", &lonely, "png", &unchanged));
    EXPECT_FALSE(AppendSheetPictureFile(QByteArray(), &view, "png", &unchanged));
    EXPECT_EQ(unchanged, "<P>");
}

TEST_F(PictureFileTest, MimeTypesAndTheDefaultFormat)
{
    EXPECT_EQ(PictureMimeType("png"), "image/png");
    EXPECT_EQ(PictureMimeType("jpg"), "image/jpeg");
    EXPECT_EQ(PictureMimeType("tif"), "image/tiff");
    EXPECT_EQ(PictureMimeType("gif"), "image/gif");
    EXPECT_EQ(DefaultPictureFormat(), "png");
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "jpg";
    EXPECT_EQ(DefaultPictureFormat(), "jpg");
    FindPropByName("DefPicFmt", nullptr)->m_strValue = "";
    EXPECT_EQ(DefaultPictureFormat(), "png");
}

TEST_F(PictureFileTest, NoWriterOrNoFolderLeavesNoFile)
{
    for (const char* format : {"xyz", "PNG", "png/../x", ""})
        EXPECT_FALSE(SavePicture(Sample(), dataDir() + "pic", format)) << format;
    EXPECT_FALSE(SavePicture(Sample(), dataDir() + "missing/pic.png", "png"));
    EXPECT_FALSE(SavePicture(QImage(), dataDir() + "empty.png", "png"));
    // Not even the save file's temporary.
    EXPECT_EQ(QDir(dataDir()).entryList({"pic*", "empty*"}, QDir::AllEntries), QStringList());
}

TEST_F(PictureFileTest, SheetPictureNamedByTheFirstSheetOfTheView)
{
    PictureView other;
    PictureView view;
    AddSheet(&other);
    AddSheet(&view);
    AddSheet(&view);
    EXPECT_EQ(SheetIndexOfView(&view), 1);
    EXPECT_EQ(SheetIndexOfView(nullptr), -1);
    const QString path = theApp.m_strHtmlDir + "Zorvek1.gif";
    EXPECT_EQ(SheetPicturePath(1, "gif"), path);
    EXPECT_EQ(SheetPicturePath(-1, "gif"), "");

    QString page = "<P>";
    ASSERT_TRUE(AppendSheetPicture(Sample(), &view, "gif", &page));
    EXPECT_EQ(page, "<P><img id=ZorvekSheet1 src=\"" + path + "\">");
    EXPECT_TRUE(QFile::exists(path));

    PictureView lonely;
    EXPECT_FALSE(AppendSheetPicture(Sample(), &lonely, "png", &page));
    EXPECT_FALSE(AppendSheetPicture(Sample(), &view, "xyz", &page));
    EXPECT_EQ(page, "<P><img id=ZorvekSheet1 src=\"" + path + "\">");
}
