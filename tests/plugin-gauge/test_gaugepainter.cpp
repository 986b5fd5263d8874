// The dial as the painter draws it at the default 200 by 200: where the needle points,
// the zone's colour, the transparent corners, the readout and the scale's multiplier,
// and values that must still give a picture in bounded time.
#include <QtGlobal>
#include <cfloat>
#include <limits>
#include <gtest/gtest.h>

#include "gaugeprobe.h"
#include "support/qtprint.h"

namespace {

TEST(GaugePainter, NeedlePointsAtTheValueAndClampsToTheScale)
{
    struct Case {
        float value;
        double degrees;
    };
    const Case cases[] = {{0, 135}, {30, 216}, {57, 288.9}, {100, 405}, {150, 405}, {-20, 135}};
    for (const Case& c : cases) {
        const QImage image = DrawGauge(c.value, 0, 100);
        // Along the needle, between the hub and the labels; a little to its dark side.
        EXPECT_TRUE(IsDark(PixelAt(image, c.degrees, 45, 1.5)))
            << c.value << " " << qPrintable(QString::number(PixelAt(image, c.degrees, 45, 1.5), 16));
        EXPECT_TRUE(IsDark(PixelAt(image, c.degrees, 65, 0.5))) << c.value;
        // Past the needle's tip (length 76) the dial shows through, up to the ticks.
        EXPECT_FALSE(IsDark(PixelAt(image, c.degrees + 3.4, 72))) << c.value;
        for (const Case& other : cases)
            if (std::abs(other.degrees - c.degrees) > 20) {
                EXPECT_FALSE(IsDark(PixelAt(image, other.degrees, 45, 1.5)))
                    << c.value << " at " << other.degrees;
            }
    }
}

TEST(GaugePainter, ZoneTrackBackgroundAndGlass)
{
    const QImage image = DrawGauge(57, 0, 100);
    // The default zone runs from 189 degrees over 54 on the track of radius 85.
    for (double degrees : {195.0, 216.0, 238.0}) {
        const QRgb zone = PixelAt(image, degrees, 85);
        EXPECT_GT(qGreen(zone), qRed(zone) + 40) << degrees;
        EXPECT_GT(qGreen(zone), qBlue(zone) + 40) << degrees;
        EXPECT_GT(qAlpha(zone), 240);
    }
    for (double degrees : {150.0, 260.0, 300.0, 390.0}) {
        const QRgb track = PixelAt(image, degrees, 85);
        EXPECT_LT(std::abs(qGreen(track) - qRed(track)), 16) << degrees;
        EXPECT_LT(std::abs(qGreen(track) - qBlue(track)), 16) << degrees;
        EXPECT_GT(qGreen(track), 150) << degrees;
    }
    // Outside the dial the picture stays transparent; the dial itself is half covered.
    for (const QPoint corner : {QPoint(0, 0), QPoint(199, 0), QPoint(0, 199), QPoint(199, 199),
                                QPoint(5, 100), QPoint(100, 195)})
        EXPECT_EQ(qAlpha(image.pixel(corner)), 0) << corner.x() << "," << corner.y();
    const QRgb dial = image.pixel(100, 40);
    EXPECT_GT(qAlpha(dial), 100);
    EXPECT_LT(qAlpha(dial), 255);
    // The lavender tint: blue above green.
    EXPECT_GT(qBlue(dial), qGreen(dial));
}

TEST(GaugePainter, AZoneBeyondTheScaleIsNotDrawn)
{
    // On a scale of 0 to 1 the zone's centre 30 lies far past the end: no green anywhere
    // on the track, where a backward sweep once painted a full green ring.
    const QImage image = DrawGauge(1, 0, 1);
    for (double degrees = 135; degrees <= 405; degrees += 5) {
        const QRgb track = PixelAt(image, degrees, 85);
        EXPECT_LT(qGreen(track), qRed(track) + 20) << degrees;
    }
    // Zone start before the scale's start: it begins at 135 with its full sweep of 54.
    const QImage low = DrawGauge(0, 0, 1000);
    EXPECT_GT(qGreen(PixelAt(low, 140, 85)), qRed(PixelAt(low, 140, 85)) + 40);
    EXPECT_GT(qGreen(PixelAt(low, 185, 85)), qRed(PixelAt(low, 185, 85)) + 40);
    EXPECT_LT(qGreen(PixelAt(low, 200, 85)), qRed(PixelAt(low, 200, 85)) + 20);
}

// Dark pixels in the rectangle, counting anti-aliased strokes and text.
int darkIn(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += IsDark(image.pixel(x, y), 150);
    return count;
}

TEST(GaugePainter, ReadoutAndMultiplier)
{
    // Readout digits start at (75, 152), 16 high, 10 apart; the box is 45 wide.
    const QImage minus = DrawGauge(-3, 0, 1);
    const QImage plus = DrawGauge(3, 0, 1);
    // The minus sign's middle segment, 10 pixels left of the box.
    EXPECT_GT(darkIn(minus, QRect(67, 158, 7, 3)), 2);
    EXPECT_EQ(darkIn(plus, QRect(67, 158, 7, 3)), 0);
    // 1234.50: the sixth digit would start at 51, past the width, and is not drawn.
    const QImage long_ = DrawGauge(1234.5f, 0, 10000);
    EXPECT_GT(darkIn(long_, QRect(116, 153, 9, 14)), 5) << "the fifth digit, 5";
    EXPECT_EQ(darkIn(long_, QRect(127, 150, 9, 20)), 0) << "no sixth digit";

    // "x 10" under the hub for a maximum of 1000, nothing there for 100.
    const QRect multiplier(85, 133, 30, 12);
    EXPECT_GT(darkIn(DrawGauge(0, 0, 1000), multiplier), 5);
    EXPECT_EQ(darkIn(DrawGauge(0, 0, 100), multiplier), 0);
}

// Every power-of-ten scale up to the largest 64-bit value labels its ticks 0, 10, ...,
// 100: the pictures differ from the scale to 1000 only in the multiplier under the hub.
TEST(GaugePainter, LabelsOfHugeScalesAreExact)
{
    const QImage reference = DrawGauge(0, 0, 1000);
    const QRect multiplier(40, 128, 120, 22);
    double max = 1e4;
    for (int power = 4; power <= 19; ++power, max *= 10) {
        const QImage image = DrawGauge(0, 0, max);
        int differing = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                differing += !multiplier.contains(x, y) && image.pixel(x, y) != reference.pixel(x, y);
        EXPECT_EQ(differing, 0) << "10^" << power;
        EXPECT_GT(darkIn(image, QRect(50, 133, 100, 12)), 5) << "the multiplier of 10^" << power;
    }
}

// The multiplier of every power-of-ten scale stays apart from the labels of the scale's
// ends, "0" and "100": the columns of its ink (where the picture differs from the scale
// to 100's) lie between theirs, two pixels clear.
TEST(GaugePainter, TheMultiplierStaysApartFromTheEndLabels)
{
    const QImage reference = DrawGauge(50, 0, 100);
    int zeroRight = -1, hundredLeft = 200;
    for (int y = 125; y < 150; ++y)
        for (int x = 40; x < 160; ++x)
            if (IsDark(reference.pixel(x, y), 150)) {
                if (x < 100)
                    zeroRight = qMax(zeroRight, x);
                else
                    hundredLeft = qMin(hundredLeft, x);
            }
    ASSERT_GT(zeroRight, 40);
    ASSERT_LT(hundredLeft, 160);
    double max = 1000;
    for (int power = 3; power <= 21; ++power, max *= 10) {
        const QImage image = DrawGauge(max / 2, 0, max);
        int left = 200, right = -1, ink = 0;
        for (int y = 125; y < 150; ++y)
            for (int x = 40; x < 160; ++x)
                if (image.pixel(x, y) != reference.pixel(x, y)) {
                    left = qMin(left, x);
                    right = qMax(right, x);
                    ink += IsDark(image.pixel(x, y), 150);
                }
        EXPECT_GT(ink, 5) << "10^" << power;
        EXPECT_GT(left, zeroRight + 2) << "10^" << power;
        EXPECT_LT(right, hundredLeft - 2) << "10^" << power;
    }
}

TEST(GaugePainter, CaptionOnlyWhenGiven)
{
    // Under the hub, with the needle pointing up.
    const QRect captionBand(60, 122, 80, 8);
    EXPECT_EQ(darkIn(DrawGauge(50, 0, 100), captionBand), 0);
    EXPECT_GT(darkIn(DrawGauge(50, 0, 100, 200, QStringLiteral("Revenue")), captionBand), 5);
}

TEST(GaugePainter, EdgeValuesGiveAPictureInBoundedTime)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float value, min, max;
        int size;
    };
    const std::vector<Case> cases = {
        {nan, 0, 100, 200},      {inf, 0, 100, 200},    {-inf, 0, 100, 200},
        {FLT_MAX, 0, 100, 200},  {-FLT_MAX, 0, 1, 200}, {5, 7, 7, 200},
        {5, 100, 0, 200},        {5, 0, inf, 200},      {5, 0, nan, 200},
        {5, -inf, inf, 200},     {2147483647.f, 0, 1e10f, 200},
        {1e30f, 0, FLT_MAX, 200}, {5, 0, 100, 1},       {5, 0, 100, 7},
        {5, 0, 100, 201},        {5, 0, 100, 1000},
    };
    std::vector<int> drawnPixels;
    {
        Watchdog watchdog(std::chrono::seconds(60), "the painter");
        for (const Case& c : cases)
            drawnPixels.push_back(DrawnPixels(DrawGauge(c.value, c.min, c.max, c.size)));
    }
    for (size_t i = 0; i < cases.size(); ++i)
        if (cases[i].size >= 20) {
            // The dial covers well over half of the picture.
            EXPECT_GT(drawnPixels[i], cases[i].size * cases[i].size / 2)
                << i << ": " << cases[i].value << " " << cases[i].min << " " << cases[i].max;
        }
}

}  // namespace
