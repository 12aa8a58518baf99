#pragma once

class QButtonGroup;

namespace mezamerun::ui {

// Draws a radio group's indicators as white wells with a dark edge and a
// black dot, whatever the ground they stand on. The toolkit's own style
// shades its ring and dot from the ground's colours, which on a coloured
// ground leaves the choice hard to see. Their size and place, and the look
// of their text, stay the style's.
void drawIndicatorsAsWells(QButtonGroup* group);

} // namespace mezamerun::ui
