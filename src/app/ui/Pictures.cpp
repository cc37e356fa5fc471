/*
 * Draws the program's icons in code, so they need no image files. picture() prepares a transparent
 * pixmap and a scaled painter, and draw() picks the drawing, building several of them from the
 * shared card, badge and person shapes. Later shapes cover earlier ones, so the order of calls is
 * part of each drawing. Pen and brush stay set on the painter from one shape to the next, so a
 * step must set whatever it does not want to inherit.
 */
#include "app/ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::Literals::StringLiterals;

namespace app {
namespace {

// Everything is drawn on a 48 × 48 grid and scaled to the size asked for.
void card(QPainter& p, const QColor& colour) {
    QLinearGradient g(4, 10, 40, 38);
    g.setColorAt(0, colour.lighter(135));
    g.setColorAt(1, colour);
    p.setPen(QPen(colour.darker(150), 1.5));
    p.setBrush(g);
    p.drawRoundedRect(QRectF(3, 10, 36, 24), 4, 4);
    // Without this the stripe and the chip would get the card's outline too.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40, 160));
    p.drawRect(QRectF(3, 15, 36, 5));
    p.setBrush(QColor(255, 215, 80));
    p.drawRoundedRect(QRectF(8, 23, 8, 6), 1, 1);
}

// The disc covers the card's lower right corner, its white ring setting it off. Its centre is (27
// + 9.5, 26 + 9.5) = (36.5, 35.5), where the two strokes cross; without `plus` only the horizontal
// one is drawn, a minus.
void badge(QPainter& p, const QColor& colour, bool plus) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(27, 26, 19, 19));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(31.5, 35.5), QPointF(41.5, 35.5));
    if (plus)
        p.drawLine(QPointF(36.5, 30.5), QPointF(36.5, 40.5));
}

// `dx` shifts the whole figure; head and body share the centre line dx + 18.
void person(QPainter& p, const QColor& colour, qreal dx) {
    p.setPen(QPen(colour.darker(140), 1.2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(dx + 11, 6, 14, 14));
    QPainterPath body;
    body.moveTo(dx + 3, 42);
    // The curve does not reach its control points: the shoulders peak at y = (42 + 3 · 24 + 3 · 24
    // + 42) / 8 = 28.5.
    body.cubicTo(dx + 3, 24, dx + 33, 24, dx + 33, 42);
    body.closeSubpath();
    p.drawPath(body);
}

void draw(QPainter& p, Picture which) {
    switch (which) {
    case Picture::AddPoints:
        card(p, QColor(40, 110, 200));
        badge(p, QColor(30, 160, 60), true);
        break;
    case Picture::ReturnGoods:
        card(p, QColor(200, 120, 40));
        badge(p, QColor(210, 50, 40), false);
        break;
    case Picture::Redeem: {
        p.setPen(QPen(QColor(150, 20, 20), 1.5));
        p.setBrush(QColor(220, 50, 50));
        p.drawRect(QRectF(7, 20, 34, 23));
        p.setBrush(QColor(235, 70, 70));
        p.drawRect(QRectF(5, 14, 38, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 60));
        p.drawRect(QRectF(21, 14, 6, 29));
        p.setPen(QPen(QColor(255, 210, 60), 3));
        // Keeps the two loops of the bow hollow; they meet at x = 24, the middle of the ribbon.
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(13, 5, 11, 9));
        p.drawEllipse(QRectF(24, 5, 11, 9));
        break;
    }
    case Picture::Members:
        // The lighter figure comes first, so that the one at dx = 2 stands in front of it.
        person(p, QColor(120, 170, 230), 10);
        person(p, QColor(60, 120, 200), 2);
        break;
    case Picture::MemberQuery:
        person(p, QColor(90, 150, 220), 0);
        p.setPen(QPen(QColor(60, 60, 60), 4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(38, 38), QPointF(45, 45));
        p.setPen(QPen(QColor(60, 60, 60), 3));
        // The lens is slightly transparent, so the figure shows through it.
        p.setBrush(QColor(220, 240, 255, 220));
        p.drawEllipse(QRectF(22, 22, 18, 18));
        break;
    case Picture::Birthday: {
        p.setPen(QPen(QColor(140, 70, 30), 1.5));
        p.setBrush(QColor(250, 200, 150));
        p.drawRoundedRect(QRectF(6, 24, 36, 18), 3, 3);
        p.setBrush(QColor(240, 120, 160));
        p.drawRoundedRect(QRectF(6, 24, 36, 6), 3, 3);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            // The candles stand at x = 13, 23 and 33. A flame is 6 wide and a candle 3, so
            // starting 1.5 further left centres it.
            const qreal x = 13 + i * 10;
            p.setBrush(QColor(90, 160, 230));
            p.drawRect(QRectF(x, 12, 3, 12));
            p.setBrush(QColor(255, 170, 0));
            p.drawEllipse(QRectF(x - 1.5, 5, 6, 8));
        }
        break;
    }
    case Picture::Help: {
        p.setPen(QPen(QColor(20, 90, 170), 2));
        p.setBrush(QColor(60, 140, 230));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        QFont f = p.font();
        // In grid units like the shapes, so the question mark grows with the icon.
        f.setPixelSize(30);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 4, 40, 40), Qt::AlignCenter, u"?"_s);
        break;
    }
    case Picture::Lock:
        p.setPen(QPen(QColor(110, 110, 120), 5));
        p.setBrush(Qt::NoBrush);
        // drawArc() counts in sixteenths of a degree, anticlockwise from three o'clock: 180 * 16
        // is the upper half. The arc ends at y = 18, where the two straight legs take over; the
        // body, drawn later from y = 21, hides their lower ends.
        p.drawArc(QRectF(13, 5, 22, 26), 0, 180 * 16);
        p.drawLine(QPointF(13, 18), QPointF(13, 22));
        p.drawLine(QPointF(35, 18), QPointF(35, 22));
        p.setPen(QPen(QColor(160, 110, 0), 1.5));
        p.setBrush(QColor(240, 180, 30));
        p.drawRoundedRect(QRectF(7, 21, 34, 23), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 60, 0));
        p.drawEllipse(QRectF(21, 27, 6, 6));
        p.drawRect(QRectF(22.5, 31, 3, 7));
        break;
    case Picture::Exit:
        p.setPen(QPen(QColor(90, 50, 20), 1.5));
        p.setBrush(QColor(170, 110, 60));
        p.drawRect(QRectF(8, 4, 24, 40));
        p.setBrush(QColor(255, 215, 80));
        p.drawEllipse(QRectF(25, 23, 4, 4));
        p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shaft and both strokes of the head end at (45, 16), the arrow's tip.
        p.drawLine(QPointF(28, 16), QPointF(45, 16));
        p.drawLine(QPointF(39, 10), QPointF(45, 16));
        p.drawLine(QPointF(39, 22), QPointF(45, 16));
        break;
    case Picture::Product:
        card(p, QColor(200, 30, 40));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 215, 80));
        {
            QPainterPath star;
            const QPointF c(34, 33);
            // Ten corners 36 degrees apart, alternating between radius 10 and 4, make five points.
            // The -90 turns the first one upwards, since y grows downwards: i = 0 gives (34, 33 -
            // 10) = (34, 23).
            for (int i = 0; i < 10; ++i) {
                const qreal r = i % 2 == 0 ? 10 : 4;
                const qreal a = (i * 36 - 90) * 3.14159265 / 180;
                const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
                if (i == 0)
                    star.moveTo(pt);
                else
                    star.lineTo(pt);
            }
            star.closeSubpath();
            // Replaces the NoPen set above; the yellow brush still applies and fills the star.
            p.setPen(QPen(QColor(180, 120, 0), 1));
            p.drawPath(star);
        }
        break;
    case Picture::Backup:
        p.setPen(QPen(QColor(60, 60, 70), 1.5));
        p.setBrush(QColor(150, 160, 175));
        p.drawRoundedRect(QRectF(6, 8, 36, 34), 3, 3);
        p.setBrush(QColor(230, 235, 240));
        p.drawRect(QRectF(13, 8, 22, 13));
        p.setBrush(QColor(60, 60, 70));
        p.drawRect(QRectF(28, 10, 4, 9));
        p.setPen(QPen(QColor(30, 160, 60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(15, 31), QPointF(22, 37), QPointF(34, 25)}));
        break;
    }
}

} // namespace

QPixmap picture(Picture which, int size) {
    QPixmap pm(size, size);
    // A new QPixmap's contents are undefined, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Dividing by 48.0 keeps the fraction: size 128 scales by about 2.67, where whole-number
    // division would give 2.
    p.scale(size / 48.0, size / 48.0);
    draw(p, which);
    return pm;
}

} // namespace app
