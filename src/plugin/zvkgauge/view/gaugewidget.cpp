// The widget half of the gauge view, a module of its own that only a window opens: it
// fills its tab and paints the view's picture at its top left corner.
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <functional>
#include <utility>

namespace {

class GaugeWidget : public QWidget {
public:
    GaugeWidget(std::function<void(QSize)> resized, std::function<const QImage*()> picture)
        : m_resized(std::move(resized)), m_picture(std::move(picture))
    {
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        m_resized(size());
        QWidget::resizeEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        m_resized(size());
        const QImage* picture = m_picture();
        if (!picture)
            return;
        QPainter painter(this);
        painter.drawImage(QPoint(0, 0), *picture);
    }

private:
    std::function<void(QSize)> m_resized;
    std::function<const QImage*()> m_picture;
};

}  // namespace

extern "C" __attribute__((visibility("default"))) QWidget*
ZvkGaugeMakeWidget(std::function<void(QSize)> resized, std::function<const QImage*()> picture)
{
    return new GaugeWidget(std::move(resized), std::move(picture));
}

extern "C" __attribute__((visibility("default"))) void ZvkGaugeRepaint(QWidget* widget)
{
    if (widget)
        widget->update();
}
