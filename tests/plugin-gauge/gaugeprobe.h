#pragma once
// Pictures of the gauge painter and the pixels the tests look at.

#include <QImage>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <numbers>
#include <thread>

#include "gaugepainter.h"

inline QImage DrawGauge(double value, double min, double max, int size = 200,
                        const QString& caption = QString())
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    image.setDotsPerMeterX(3780);
    image.setDotsPerMeterY(3780);
    QPainter surface(&image);
    CGaugePainter painter;
    painter.m_pGraphics = &surface;
    painter.m_nWidth = size;
    painter.m_nHeight = size;
    painter.m_fValue = value;
    painter.m_fMin = min;
    painter.m_fMax = max;
    painter.m_strCaption = caption;
    painter.Draw();
    return image;
}

// The pixel at `radius` from the centre (100, 100 at the default size) at `degrees`,
// moved `aside` pixels toward smaller angles. Coordinates name pixel centres.
inline QRgb PixelAt(const QImage& image, double degrees, double radius, double aside = 0,
                    double cx = 100, double cy = 100)
{
    const double a = degrees * std::numbers::pi / 180;
    const double b = (degrees - 90) * std::numbers::pi / 180;
    const double x = cx + std::cos(a) * radius + std::cos(b) * aside;
    const double y = cy + std::sin(a) * radius + std::sin(b) * aside;
    return image.pixel(int(std::floor(x + 0.5)), int(std::floor(y + 0.5)));
}

// Dark and mostly covering; `limit` is higher for small anti-aliased text, which
// the half transparent dial also leaves partly transparent.
inline bool IsDark(QRgb pixel, int limit = 90)
{
    return qAlpha(pixel) > 160 && qRed(pixel) < limit && qGreen(pixel) < limit && qBlue(pixel) < limit;
}

// Pixels that the drawing touched.
inline int DrawnPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    return count;
}

// Ends the test process with a failure when the scope it guards has not finished in
// time, so a drawing that never ends fails the run instead of hanging it.
class Watchdog {
public:
    Watchdog(std::chrono::seconds limit, const char* what)
        : m_thread([this, limit, what] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, limit, [this] { return m_finished; })) {
                  std::fprintf(stderr, "%s did not finish in %lld s\n", what,
                               static_cast<long long>(limit.count()));
                  std::_Exit(1);
              }
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        m_done.notify_one();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_finished = false;
    std::thread m_thread;
};
