#pragma once
// Draws one circular dial gauge: tinted dial and rim, a 270-degree scale with ticks and
// labels, a grey track with a green zone, a seven-segment readout, an optional caption,
// the needle, its hub and a glass highlight. All geometry follows the picture size.
// Angles are degrees clockwise from the positive x axis, y downwards (135 lower left,
// 270 up, 405 lower right). The painter keeps no state between drawings.

#include <QRectF>
#include <QRgb>
#include <QString>

class QPainter;
class QPointF;

class CGaugePainter {
public:
    CGaugePainter() = default;

    // Draws into m_pGraphics, which the caller sets up on a picture of m_nWidth by
    // m_nHeight pixels.
    void Draw();
    void DrawScale(QPainter* g, const QRectF& dial, int cx, int cy);
    void DrawNeedle(QPainter* g, int cx, int cy);
    void DrawHub(QPainter* g, const QRectF& dial, int cx, int cy);
    void DrawGlass(QPainter* g);
    void DrawReadout(QPainter* g, double value, int x, int y, int width, int height);
    // `digit` 0 to 9, or -1 for a minus sign.
    void DrawDigit(QPainter* g, int digit, const QPointF& topLeft, bool point, float height);

    static float DegToRad(float degrees);
    static float SegX(float a, float b) { return a * b / 12; }
    static float SegY(float a, float b) { return a * b / 15; }

    // Double, not single precision: scales reach 10^19 and their labels must be exact.
    double m_fMin = 0;
    double m_fMax = 100;
    float m_fZoneWidth = 20;
    double m_fValue = 0;
    float m_fZoneCentre = 30;
    int m_nMajor = 10;
    int m_nMinor = 3;
    QString m_strCaption;
    QRgb m_clrDial = 0xFFE6E6FA;
    float m_fGlassAlpha = 55;
    int m_nMarginX = 10;
    int m_nMarginY = 10;
    int m_nInnerW = 0;
    int m_nInnerH = 0;
    int m_nWidth = 200;
    int m_nHeight = 200;
    float m_fStartAngle = 135;
    float m_fEndAngle = 405;
    QPainter* m_pGraphics = nullptr;
    QRectF m_rcDial;

private:
    // Where `value` lies on the scale, 0 to 100; 0 for an empty or unreadable range.
    double percentOfScale(double value) const;
};
