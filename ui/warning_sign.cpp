#include "warning_sign.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace mezamerun::ui {

namespace {

const QColor kAmber(255, 196, 0);
const QColor kInk(32, 32, 32);

} // namespace

QPicture warningSign(int side)
{
    const qreal s = side;
    const qreal edge = std::max(1.0, s / 16);
    QPicture picture;
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing, true);

    // The triangle's corners sit half the edge inside the square, so that
    // the round-joined edge stays within it.
    QPainterPath triangle;
    triangle.moveTo(s / 2, edge / 2 + s / 16);
    triangle.lineTo(s - edge / 2, s - edge / 2 - s / 16);
    triangle.lineTo(edge / 2, s - edge / 2 - s / 16);
    triangle.closeSubpath();
    painter.setPen(QPen(kInk, edge, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(kAmber);
    painter.drawPath(triangle);

    painter.setPen(Qt::NoPen);
    painter.setBrush(kInk);
    const qreal bar = s / 8;
    painter.drawRoundedRect(QRectF(s / 2 - bar / 2, s * 0.34, bar, s * 0.32), bar / 2, bar / 2);
    painter.drawEllipse(QPointF(s / 2, s * 0.76), bar * 0.6, bar * 0.6);
    painter.end();
    // The whole square, not only what was drawn: the label sizes itself to it.
    picture.setBoundingRect(QRect(0, 0, side, side));
    return picture;
}

} // namespace mezamerun::ui
