/*
 * Paints the pictures of the access windows with QPainter instead of loading image files. Each
 * picture starts from the transparent pixmap of blank() and is built back to front, so later
 * shapes cover earlier ones and the drawing order matters. The functions share no state, but
 * QPixmap needs a running QGuiApplication. The toolbar icons use fixed coordinates on 16 × 16
 * pixels; the other pictures follow the requested size, apart from some fixed margins and offsets.
 */
#include "access/ui/Pictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace auth::pictures {

namespace {

// The fill is needed because a new QPixmap has undefined content.
QPixmap blank(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

// Moves the origin to the centre of r so that the card turns about its own middle; a positive
// angle is clockwise. save() and restore() keep that transform from affecting the next card. The
// small details sit at fixed pixel offsets and do not scale with r.
void drawCard(QPainter& p, const QRectF& r, const QColor& face, qreal angle) {
    p.save();
    p.translate(r.center());
    p.rotate(angle);
    const QRectF card(-r.width() / 2, -r.height() / 2, r.width(), r.height());
    p.setPen(QPen(QColor(255, 255, 255, 160), 1.2));
    QLinearGradient g(card.topLeft(), card.bottomRight());
    g.setColorAt(0, face.lighter(130));
    g.setColorAt(1, face);
    p.setBrush(g);
    p.drawRoundedRect(card, 5, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 200, 80));
    p.drawRoundedRect(QRectF(card.left() + 8, card.top() + 10, 12, 9), 2, 2);
    p.setBrush(QColor(255, 255, 255, 120));
    p.drawRect(QRectF(card.left() + 8, card.bottom() - 10, card.width() - 16, 3));
    p.restore();
}

} // namespace

QPixmap loginHeader(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(28, 84, 170));
    sky.setColorAt(1, QColor(78, 150, 225));
    p.fillRect(pm.rect(), sky);
    // Soft light and a wave across the bottom.
    QRadialGradient glow(QPointF(size.width() * 0.15, 0), size.width() * 0.5);
    glow.setColorAt(0, QColor(255, 255, 255, 90));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), glow);
    // The control points at 0.55 and 1.05 of the height make a crest and then a dip. The second
    // lies below the picture, but the curve itself sinks only to about 0.84. The lines through the
    // lower corners close the area for filling.
    QPainterPath wave;
    wave.moveTo(0, size.height() * 0.78);
    wave.cubicTo(size.width() * 0.35, size.height() * 0.55, size.width() * 0.65,
                 size.height() * 1.05, size.width(), size.height() * 0.72);
    wave.lineTo(size.width(), size.height());
    wave.lineTo(0, size.height());
    wave.closeSubpath();
    p.fillPath(wave, QColor(255, 255, 255, 50));
    // Two membership cards on the right.
    const qreal h = size.height() * 0.42;
    // At a height of 100, h is 42 and a card is about 66 wide. The cards start 118 and 92 pixels
    // from the right edge whatever the width, so they overlap, with the second on top.
    drawCard(p, QRectF(size.width() - 118, size.height() * 0.2, h * 1.58, h), QColor(200, 60, 50),
             -12);
    drawCard(p, QRectF(size.width() - 92, size.height() * 0.34, h * 1.58, h), QColor(230, 150, 30),
             8);
    return pm;
}

QPixmap lockBackground(QSize size) {
    QPixmap pm = blank(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor(36, 70, 120));
    g.setColorAt(1, QColor(90, 140, 200));
    p.fillRect(pm.rect(), g);
    // A padlock watermark on the right.
    const qreal s = size.height() * 0.55;
    // At a height of 100, s is 55 and the body is 55 × 44, leaving 16 pixels on the right and 14
    // below.
    const QRectF body(size.width() - s - 16, size.height() - s * 0.8 - 14, s, s * 0.8);
    p.setPen(QPen(QColor(255, 255, 255, 70), s * 0.12));
    p.setBrush(Qt::NoBrush);
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock, so this is the
    // upper half of the ellipse. Its ends lie 0.05 s above the body.
    p.drawArc(QRectF(body.left() + s * 0.2, body.top() - s * 0.45, s * 0.6, s * 0.8), 0, 180 * 16);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(body, 6, 6);
    p.setPen(QPen(QColor(255, 255, 255, 120), 2));
    p.setBrush(Qt::NoBrush);
    // Inset so that the 2 pixel wide frame is not cut off at the edges.
    p.drawRect(pm.rect().adjusted(1, 1, -2, -2));
    return pm;
}

QPixmap warning(int side) {
    QPixmap pm = blank(QSize(side, side));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin exceeds half the outline's width (0.06 against 0.03125 of the side), so the
    // outline stays inside the pixmap.
    const qreal m = side * 0.06;
    QPainterPath tri;
    tri.moveTo(side / 2.0, m);
    tri.lineTo(side - m, side - m);
    tri.lineTo(m, side - m);
    tri.closeSubpath();
    p.setPen(QPen(QColor(150, 100, 0), side / 16.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(QColor(255, 200, 20));
    p.drawPath(tri);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const qreal w = side * 0.11;
    // A corner radius of half the width rounds the bar's ends. For side 32 the bar runs from about
    // 10.2 to 21.1, and the dot below starts at about 22.7.
    p.drawRoundedRect(QRectF(side / 2.0 - w / 2, side * 0.32, w, side * 0.34), w / 2, w / 2);
    p.drawEllipse(QPointF(side / 2.0, side * 0.78), w * 0.65, w * 0.65);
    return pm;
}

QPixmap operatorPicture(bool usable, int side) {
    QPixmap pm = blank(QSize(side, side));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The figure is laid out on a 32 unit grid: with side 48, u is 1.5 and the head becomes 18
    // pixels wide.
    const qreal u = side / 32.0;
    const QColor body = usable ? QColor(40, 130, 60) : QColor(140, 140, 140);
    const QColor head = usable ? QColor(250, 205, 160) : QColor(200, 200, 200);
    p.setPen(Qt::NoPen);
    p.setBrush(body);
    p.drawRoundedRect(QRectF(6 * u, 17 * u, 20 * u, 14 * u), 8 * u, 8 * u);
    p.setBrush(head);
    p.setPen(QPen(body.darker(130), 1 * u));
    p.drawEllipse(QRectF(10 * u, 3 * u, 12 * u, 13 * u));
    if (!usable) {
        // A red "no" sign over the grey figure.
        p.setPen(QPen(QColor(210, 30, 30), 2.5 * u));
        p.setBrush(Qt::NoBrush);
        const QRectF ring(16 * u, 16 * u, 14 * u, 14 * u);
        p.drawEllipse(ring);
        // The circle crosses its box's diagonal about 2 units from the corner, so an inset of 3
        // ends the stroke within the ring.
        p.drawLine(ring.topLeft() + QPointF(3 * u, 3 * u),
                   ring.bottomRight() - QPointF(3 * u, 3 * u));
    }
    return pm;
}

QIcon toolIcon(Tool tool) {
    QPixmap pm = blank(QSize(16, 16));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (tool) {
    case Tool::Add:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 140, 50));
        p.drawRect(QRectF(6.5, 2, 3, 12));
        p.drawRect(QRectF(2, 6.5, 12, 3));
        break;
    case Tool::Change: {
        // A pencil, slanted.
        p.translate(8, 8);
        // With the origin at the icon's centre, the clockwise turn brings the tip from (0, 7) to
        // the lower left.
        p.rotate(45);
        p.setPen(QPen(QColor(90, 60, 20), 0.8));
        p.setBrush(QColor(240, 180, 40));
        p.drawRect(QRectF(-2, -7, 4, 10));
        p.setBrush(QColor(230, 120, 120));
        p.drawRect(QRectF(-2, -8, 4, 2));
        QPainterPath tip;
        tip.moveTo(-2, 3);
        tip.lineTo(2, 3);
        tip.lineTo(0, 7);
        tip.closeSubpath();
        p.setBrush(QColor(240, 220, 180));
        p.drawPath(tip);
        break;
    }
    case Tool::Delete:
        p.setPen(QPen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Tool::Save:
        p.setPen(QPen(QColor(20, 50, 110), 1));
        p.setBrush(QColor(50, 100, 190));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case Tool::Discard: {
        // A curved arrow turning back.
        p.setPen(QPen(QColor(40, 90, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // Starts at the top and runs 250 degrees clockwise, because the span is negative, leaving
        // the gap at the upper left where the arrow head goes.
        p.drawArc(QRectF(3, 4, 10, 9), 90 * 16, -250 * 16);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 90, 170));
        QPainterPath head;
        head.moveTo(1.5, 4.5);
        head.lineTo(8, 1);
        head.lineTo(8, 8);
        head.closeSubpath();
        p.drawPath(head);
        break;
    }
    case Tool::Exit:
        // A door with an arrow leaving it.
        p.setPen(QPen(QColor(110, 70, 30), 1));
        p.setBrush(QColor(190, 130, 70));
        p.drawRect(QRectF(2.5, 1.5, 7, 13));
        p.setPen(QPen(QColor(200, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(7, 8), QPointF(14, 8));
        p.drawLine(QPointF(14, 8), QPointF(11, 5));
        p.drawLine(QPointF(14, 8), QPointF(11, 11));
        break;
    }
    // Ends painting before QIcon takes the pixmap, which would otherwise still have an active
    // painter.
    p.end();
    return QIcon(pm);
}

} // namespace auth::pictures
