// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/Pictures.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace platform {
namespace {

// Paints the program's pictures with QPainter at whatever size the caller asks for. picture()
// makes a transparent pixmap, scales the painter so that a grid of 16 or 48 units covers it, and
// lets draw() paint one case in grid units; icon() wraps the result. The functions in the pictures
// namespace work in pixels of the given size instead, and share card() and padlock() with draw().
// Pen, brush and font carry over from one step to the next, and later shapes cover earlier ones,
// so the order of the calls matters.
QPixmap blank(QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    return pm;
}

// The pieces that several pictures share. Each draws into the rectangle it is given.

// A membership card filling `r` (3 : 2): face, magnetic stripe and gold chip.
void card(QPainter& p, const QRectF& r, const QColor& face, const QPen& edge) {
    // One unit is 1/24 of the height, so a 3 : 2 card measures 36 by 24 units and its details grow
    // with it.
    const qreal u = r.height() / 24;
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, face.lighter(135));
    g.setColorAt(1, face);
    p.setPen(edge);
    p.setBrush(g);
    p.drawRoundedRect(r, 4 * u, 4 * u);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 40, 160));
    // The stripe begins 5 units down, below the corners' radius of 4, so its square ends stay
    // within the rounded outline.
    p.drawRect(QRectF(r.left(), r.top() + 5 * u, r.width(), 5 * u));
    p.setBrush(QColor(255, 215, 80));
    p.drawRoundedRect(QRectF(r.left() + 5 * u, r.top() + 13 * u, 8 * u, 6 * u), u, u);
}

// A padlock filling the square `box`. Without a keyhole it is a plain silhouette.
void padlock(QPainter& p, const QRectF& box, const QColor& shackle, const QColor& body,
             const QPen& bodyEdge, bool keyhole) {
    // The translation and scale below would otherwise stay in the caller's painter and shift
    // whatever it draws next.
    p.save();
    p.translate(box.topLeft());
    // The shapes below are laid out on a 48-unit square. The scale applies to pen widths too: a
    // box 336 wide gives a factor of 7, and the shackle's pen of 5 becomes 35.
    p.scale(box.width() / 48, box.height() / 48);
    p.setPen(QPen(shackle, 5));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the ellipse. It
    // ends at y 18, at x 13 and 35, where the two straight legs take over.
    p.drawArc(QRectF(13, 5, 22, 26), 0, 180 * 16);
    p.drawLine(QPointF(13, 18), QPointF(13, 22));
    p.drawLine(QPointF(35, 18), QPointF(35, 22));
    p.setPen(bodyEdge);
    p.setBrush(body);
    // Drawn after the shackle because the body begins at y 21 while the legs reach down to 22, so
    // the two parts join without a gap.
    p.drawRoundedRect(QRectF(7, 21, 34, 23), 3, 3);
    if (keyhole) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 60, 0));
        p.drawEllipse(QRectF(21, 27, 6, 6));
        // The slot starts at y 31, inside the circle that ends at 33, and both are centred on x
        // 24, so they merge into one keyhole.
        p.drawRect(QRectF(22.5, 31, 3, 7));
    }
    p.restore();
}

// On the 48 × 48 grid: the card of the counter pictures.
void counterCard(QPainter& p, const QColor& colour) {
    // A height of 24 makes the unit in card() exactly 1, so the card's details fall on the grid's
    // own units.
    card(p, QRectF(3, 10, 36, 24), colour, QPen(colour.darker(150), 1.5));
}

// Paints a round badge over the lower right corner of the counter card, so it has to come after
// the card. The horizontal bar is drawn in both cases and makes the minus; `plus` adds the
// vertical bar. Both bars cross at the circle's centre, (36.5, 35.5).
void badge(QPainter& p, const QColor& colour, bool plus) {
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(27, 26, 19, 19));
    p.setPen(QPen(Qt::white, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(31.5, 35.5), QPointF(41.5, 35.5));
    if (plus)
        p.drawLine(QPointF(36.5, 30.5), QPointF(36.5, 40.5));
}

// Paints a head and shoulders, moved right by `dx`; the figure covers x from dx + 3 to dx + 33.
void person(QPainter& p, const QColor& colour, qreal dx) {
    p.setPen(QPen(colour.darker(140), 1.2));
    p.setBrush(colour);
    p.drawEllipse(QRectF(dx + 11, 6, 14, 14));
    QPainterPath body;
    body.moveTo(dx + 3, 42);
    // Both control points lie at y 24, but the curve only rises to 28.5 at its middle, which
    // leaves a gap under the head, whose lower edge is at 20.
    body.cubicTo(dx + 3, 24, dx + 33, 24, dx + 33, 42);
    body.closeSubpath();
    p.drawPath(body);
}

// The grid a picture is designed on; it is scaled to the size asked for.
qreal gridOf(Picture which) {
    // The listed pictures are drawn in coordinates up to 16. A new small picture has to be added
    // here, or it would fill only the upper left ninth of its pixmap. Exit is drawn on the 48 grid
    // even when it serves as a small tool icon.
    switch (which) {
    case Picture::Add:
    case Picture::Change:
    case Picture::Delete:
    case Picture::Save:
    case Picture::Discard:
        return 16;
    default:
        return 48;
    }
}

// Expects a painter already scaled by picture() to the grid that gridOf() names. The cases may
// leave pen, brush, font and transform changed, since picture() paints nothing afterwards.
void draw(QPainter& p, Picture which) {
    switch (which) {
    case Picture::AddPoints:
        counterCard(p, QColor(40, 110, 200));
        badge(p, QColor(30, 160, 60), true);
        break;
    case Picture::ReturnGoods:
        counterCard(p, QColor(200, 120, 40));
        badge(p, QColor(210, 50, 40), false);
        break;
    case Picture::Redeem:
        p.setPen(QPen(QColor(150, 20, 20), 1.5));
        p.setBrush(QColor(220, 50, 50));
        p.drawRect(QRectF(7, 20, 34, 23));
        p.setBrush(QColor(235, 70, 70));
        p.drawRect(QRectF(5, 14, 38, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 210, 60));
        // The ribbon runs from the lid's top at y 14 to the box's bottom at 43, and the two loops
        // of the bow below meet above its middle at x 24.
        p.drawRect(QRectF(21, 14, 6, 29));
        p.setPen(QPen(QColor(255, 210, 60), 3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(13, 5, 11, 9));
        p.drawEllipse(QRectF(24, 5, 11, 9));
        break;
    case Picture::Members:
        // The paler figure goes first, so that the darker one, 8 units to the left, stands in
        // front of it.
        person(p, QColor(120, 170, 230), 10);
        person(p, QColor(60, 120, 200), 2);
        break;
    case Picture::MemberQuery:
        person(p, QColor(90, 150, 220), 0);
        p.setPen(QPen(QColor(60, 60, 60), 4, Qt::SolidLine, Qt::RoundCap));
        // The handle comes before the lens, so the rim is painted over its inner end. The lens
        // fill is slightly transparent and lets the figure show through.
        p.drawLine(QPointF(38, 38), QPointF(45, 45));
        p.setPen(QPen(QColor(60, 60, 60), 3));
        p.setBrush(QColor(220, 240, 255, 220));
        p.drawEllipse(QRectF(22, 22, 18, 18));
        break;
    case Picture::Birthday:
        p.setPen(QPen(QColor(140, 70, 30), 1.5));
        p.setBrush(QColor(250, 200, 150));
        p.drawRoundedRect(QRectF(6, 24, 36, 18), 3, 3);
        p.setBrush(QColor(240, 120, 160));
        p.drawRoundedRect(QRectF(6, 24, 36, 6), 3, 3);
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            // The candles stand at x 13, 23 and 33 and end at y 24, the top of the cake. Each
            // flame is 6 wide and starts 1.5 to the left, which centres it on its candle of 3.
            const qreal x = 13 + i * 10;
            p.setBrush(QColor(90, 160, 230));
            p.drawRect(QRectF(x, 12, 3, 12));
            p.setBrush(QColor(255, 170, 0));
            p.drawEllipse(QRectF(x - 1.5, 5, 6, 8));
        }
        break;
    case Picture::Help: {
        p.setPen(QPen(QColor(20, 90, 170), 2));
        p.setBrush(QColor(60, 140, 230));
        p.drawEllipse(QRectF(4, 4, 40, 40));
        QFont f = p.font();
        // The size is in grid units because the painter is scaled: 30 here gives 30 pixels at side
        // 48 and 60 at side 96.
        f.setPixelSize(30);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(QRectF(4, 4, 40, 40), Qt::AlignCenter, QStringLiteral("?"));
        break;
    }
    case Picture::Lock:
        padlock(p, QRectF(0, 0, 48, 48), QColor(110, 110, 120), QColor(240, 180, 30),
                QPen(QColor(160, 110, 0), 1.5), true);
        break;
    case Picture::Exit:
        // A door with an arrow leaving it.
        p.setPen(QPen(QColor(90, 50, 20), 1.5));
        p.setBrush(QColor(170, 110, 60));
        p.drawRect(QRectF(8, 4, 24, 40));
        p.setBrush(QColor(255, 215, 80));
        p.drawEllipse(QRectF(25, 23, 4, 4));
        p.setPen(QPen(QColor(200, 30, 30), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The shaft starts at x 28, inside the door that ends at 32, so the arrow seems to come
        // out of it. The next two lines meet the shaft at its tip.
        p.drawLine(QPointF(28, 16), QPointF(45, 16));
        p.drawLine(QPointF(39, 10), QPointF(45, 16));
        p.drawLine(QPointF(39, 22), QPointF(45, 16));
        break;
    case Picture::Recharge: {
        counterCard(p, QColor(30, 150, 140));
        p.setPen(QPen(QColor(170, 110, 0), 1.5));
        p.setBrush(QColor(255, 205, 60));
        p.drawEllipse(QRectF(25, 24, 21, 21));
        p.setPen(QPen(QColor(150, 90, 0), 1));
        p.setBrush(Qt::NoBrush);
        // The inner ring has the same centre as the coin, (35.5, 34.5), and leaves a rim 3 units
        // wide.
        p.drawEllipse(QRectF(28, 27, 15, 15));
        QFont f = p.font();
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(QColor(140, 80, 0));
        p.drawText(QRectF(25, 24, 21, 21), Qt::AlignCenter, QStringLiteral("¥"));
        break;
    }
    case Picture::CountCard: {
        // A ticket with a row of holes, the first ones punched, and a tick.
        p.setPen(QPen(QColor(120, 60, 140), 1.5));
        p.setBrush(QColor(235, 215, 245));
        p.drawRoundedRect(QRectF(3, 9, 42, 28), 3, 3);
        p.setBrush(QColor(160, 90, 190));
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(3, 9, 42, 7));
        for (int i = 0; i < 5; ++i) {
            // The holes start at x 7, 14.5, 22, 29.5 and 37; the last one ends at 42.5, inside the
            // ticket's right edge at 45.
            const QRectF hole(7 + i * 7.5, 22, 5.5, 5.5);
            p.setPen(QPen(QColor(120, 60, 140), 1));
            p.setBrush(i < 3 ? QColor(120, 60, 140) : QColor(255, 255, 255));
            p.drawEllipse(hole);
        }
        p.setPen(QPen(QColor(30, 160, 60), 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(QPolygonF({QPointF(26, 38), QPointF(32, 44), QPointF(45, 30)}));
        break;
    }
    case Picture::Dashboard: {
        p.setPen(QPen(QColor(70, 100, 140), 1.5));
        p.setBrush(QColor(245, 248, 252));
        p.drawRoundedRect(QRectF(3, 5, 42, 38), 3, 3);
        const QColor bars[] = {QColor(60, 130, 210), QColor(30, 160, 140), QColor(240, 160, 30)};
        const qreal heights[] = {10, 17, 25};
        p.setPen(Qt::NoPen);
        for (int i = 0; i < 3; ++i) {
            p.setBrush(bars[i]);
            // The y axis points down, so each bar starts at 38 minus its height and all stand on
            // the line y 38. The heights 10, 17 and 25 give tops at 28, 21 and 13.
            p.drawRect(QRectF(9 + i * 11, 38 - heights[i], 8, heights[i]));
        }
        p.setPen(QPen(QColor(210, 40, 40), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPolyline(
            QPolygonF({QPointF(8, 25), QPointF(17, 19), QPointF(26, 21), QPointF(39, 10)}));
        // The arrowhead's middle point is the last point of the trend line, (39, 10); the two have
        // to move together.
        p.drawPolyline(QPolygonF({QPointF(33, 10), QPointF(39, 10), QPointF(39, 16)}));
        break;
    }
    case Picture::Product: {
        counterCard(p, QColor(200, 30, 40));
        QPainterPath star;
        const QPointF c(34, 33);
        for (int i = 0; i < 10; ++i) {
            // Ten points at alternating radii of 10 and 4 make a star with five tips.
            const qreal r = i % 2 == 0 ? 10 : 4;
            // The points are 36 degrees apart, and the offset of -90 puts the first tip straight
            // above the centre, at (34, 23).
            const qreal a = (i * 36 - 90) * 3.14159265 / 180;
            const QPointF pt(c.x() + r * std::cos(a), c.y() + r * std::sin(a));
            if (i == 0)
                star.moveTo(pt);
            else
                star.lineTo(pt);
        }
        star.closeSubpath();
        p.setBrush(QColor(255, 215, 80));
        p.setPen(QPen(QColor(180, 120, 0), 1));
        p.drawPath(star);
        break;
    }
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
    case Picture::Warning: {
        // The margin is 2.88 units, which leaves room for the outer half of the outline, 1.5 units
        // wide.
        const qreal m = 48 * 0.06;
        QPainterPath tri;
        tri.moveTo(24, m);
        tri.lineTo(48 - m, 48 - m);
        tri.lineTo(m, 48 - m);
        tri.closeSubpath();
        p.setPen(QPen(QColor(150, 100, 0), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 200, 20));
        p.drawPath(tri);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        const qreal w = 48 * 0.11;
        // The bar is 5.28 wide and reaches from y 15.36 to 31.68. The dot below has a radius of
        // about 3.4 around y 37.44, so a gap of about 2.3 separates them.
        p.drawRoundedRect(QRectF(24 - w / 2, 48 * 0.32, w, 48 * 0.34), w / 2, w / 2);
        p.drawEllipse(QPointF(24, 48 * 0.78), w * 0.65, w * 0.65);
        break;
    }
    case Picture::Add:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 140, 50));
        // Without an outline the two overlapping bars merge into one cross; a pen would draw an
        // edge through the middle.
        p.drawRect(QRectF(6.5, 2, 3, 12));
        p.drawRect(QRectF(2, 6.5, 12, 3));
        break;
    case Picture::Change: {
        // A pencil, slanted.
        p.translate(8, 8);
        // The pencil is drawn upright around the origin, with its tip at (0, 7). Turned 45 degrees
        // clockwise about the picture's centre, the tip lands near (3, 13), at the lower left.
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
    case Picture::Delete:
        p.setPen(QPen(QColor(200, 30, 30), 2.6, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
        break;
    case Picture::Save:
        p.setPen(QPen(QColor(20, 50, 110), 1));
        p.setBrush(QColor(50, 100, 190));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4, 2, 8, 5));
        p.setBrush(QColor(200, 200, 200));
        p.drawRect(QRectF(4.5, 9.5, 7, 5));
        break;
    case Picture::Discard: {
        // A curved arrow turning back.
        p.setPen(QPen(QColor(40, 90, 170), 2.2, Qt::SolidLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        // A negative span runs clockwise: the arc starts at the top, (8, 4), and goes 250 degrees
        // round to the lower left. The arrowhead's base at x 8 straddles that starting point and
        // its tip points left.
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
    }
}

} // namespace

QPixmap picture(Picture which, int side) {
    QPixmap pm = blank(QSize(side, side));
    // Declared after the pixmap and so destroyed before it, as a painter must end before its
    // device goes away.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const qreal grid = gridOf(which);
    // `grid` is a qreal, so the division keeps its fraction: side 16 on the 48 grid scales by a
    // third, and side 24 on the 16 grid by 1.5.
    p.scale(side / grid, side / grid);
    draw(p, which);
    return pm;
}

QIcon icon(Picture which, int side) {
    return QIcon(picture(which, side));
}

namespace pictures {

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
    // The white fades to full transparency at the radius, and the gradient continues with that
    // last colour beyond it, so filling the whole rectangle leaves the rest of the sky unchanged.
    glow.setColorAt(0, QColor(255, 255, 255, 90));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(pm.rect(), glow);
    QPainterPath wave;
    wave.moveTo(0, size.height() * 0.78);
    wave.cubicTo(size.width() * 0.35, size.height() * 0.55, size.width() * 0.65,
                 size.height() * 1.05, size.width(), size.height() * 0.72);
    wave.lineTo(size.width(), size.height());
    wave.lineTo(0, size.height());
    wave.closeSubpath();
    p.fillPath(wave, QColor(255, 255, 255, 50));
    // Two membership cards on the right, slightly turned.
    const qreal h = size.height() * 0.42;
    // The card is laid out around the origin, so the rotation turns it about its own centre. Its
    // width of 1.5 h keeps the 3 : 2 shape that card() expects.
    const auto turnedCard = [&p, h](QPointF centre, const QColor& face, qreal angle) {
        p.save();
        p.translate(centre);
        p.rotate(angle);
        card(p, QRectF(-h * 0.75, -h / 2, h * 1.5, h), face, QPen(QColor(255, 255, 255, 160), 1.2));
        p.restore();
    };
    // The distance from the right edge is partly in fixed pixels. For a header of 400 by 100, h is
    // 42 and the centres are about (315, 41) and (341, 55), so the second card overlaps the first.
    turnedCard(QPointF(size.width() - 118 + h * 0.79, size.height() * 0.2 + h / 2),
               QColor(200, 60, 50), -12);
    turnedCard(QPointF(size.width() - 92 + h * 0.79, size.height() * 0.34 + h / 2),
               QColor(230, 150, 30), 8);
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
    // A padlock watermark in the lower right corner.
    const qreal s = size.height() * 0.7;
    const QColor mark(255, 255, 255, 70);
    // The box keeps 10 pixels from the right edge and 6 from the bottom.
    padlock(p, QRectF(size.width() - s - 10, size.height() - s - 6, s, s), mark, mark,
            QPen(Qt::NoPen), false);
    p.setPen(QPen(QColor(255, 255, 255, 120), 2));
    p.setBrush(Qt::NoBrush);
    // The inset keeps the pen of 2 inside the pixmap: at width 400 the outline runs from x 1 to
    // 398, with one pixel of pen on either side.
    p.drawRect(pm.rect().adjusted(1, 1, -2, -2));
    return pm;
}

QPixmap operatorPicture(bool usable, int side) {
    QPixmap pm = blank(QSize(side, side));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The figure is laid out on 32 units, and each coordinate is multiplied by u. The divisor is a
    // double so that side 48 gives 1.5 and not 1.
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
        // The slash ends about 5.7 units from the centre of a ring with radius 7, so with its cap
        // it meets the ring without sticking out.
        p.drawLine(ring.topLeft() + QPointF(3 * u, 3 * u),
                   ring.bottomRight() - QPointF(3 * u, 3 * u));
    }
    return pm;
}

} // namespace pictures
} // namespace platform
