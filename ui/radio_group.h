#pragma once

class QButtonGroup;

namespace mezamerun::ui {

// Tab stops at a radio group's checked item only, as on Windows: Tab enters
// the group at the choice already made and the next Tab leaves it. The arrow
// keys still move between the items.
void tabStopsAtCheckedItemOnly(QButtonGroup* group);

} // namespace mezamerun::ui
