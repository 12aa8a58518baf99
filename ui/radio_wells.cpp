#include "radio_wells.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace mezamerun::ui {

namespace {

// The black edge stands out from the white well (21:1) and from a ground as
// light as the main window's teal (4.4:1); on a darker ground the white well
// itself edges the control.
const QColor kEdge(0, 0, 0);
const QColor kDot(0, 0, 0);
const QColor kWell(255, 255, 255);
// A pressed or disabled well is grey, as on the classic desktop; the edge and
// the dot keep well over 3:1 against it.
const QColor kGreyWell(192, 192, 192);

class WellStyle : public QProxyStyle {
public:
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        if (element != PE_IndicatorRadioButton) {
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        const State state = option->state;
        const bool grey = (state & State_Sunken) || !(state & State_Enabled);
        // Focus by keyboard thickens the edge, where the style would have
        // coloured it.
        const bool focused = (state & State_HasFocus) && (state & State_KeyboardFocusChange);
        const qreal edge = focused ? 2.0 : 1.0;
        // The pen runs on the middle of the edge, so the edge's outer side
        // lies on the indicator's bounds.
        const QRectF well = QRectF(option->rect).adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2);

        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(kEdge, edge));
        painter->setBrush(grey ? kGreyWell : kWell);
        painter->drawEllipse(well);
        if (state & State_On) {
            const qreal dot = option->rect.width() * 0.2;
            painter->setPen(Qt::NoPen);
            painter->setBrush(kDot);
            painter->drawEllipse(QRectF(option->rect).center(), dot, dot);
        }
        painter->restore();
    }
};

} // namespace

void drawIndicatorsAsWells(QButtonGroup* group)
{
    // One style for the group, gone with it; a button that outlives it falls
    // back to the application's style.
    auto* style = new WellStyle;
    style->setParent(group);
    for (QAbstractButton* item : group->buttons())
        item->setStyle(style);
}

} // namespace mezamerun::ui
