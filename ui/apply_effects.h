#pragma once

#include "core/effects.h"
#include "core/local_date_time.h"
#include "program.h"

class QWidget;

namespace mezamerun::ui {

// Carries out the window operations an event asked for, in their order, and
// keeps the machine awake while the alarm is armed.
// `tickTime` is the reading the tick decoded, shown by ShowTime.
void applyEffects(Program& program, const core::Effects& effects, const core::LocalDateTime& tickTime = {});

// Visible and in front; a minimised window stays minimised.
void showWindow(QWidget* window);

} // namespace mezamerun::ui
