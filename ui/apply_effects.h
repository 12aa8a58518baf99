#pragma once

#include "core/effects.h"
#include "core/local_date_time.h"
#include "program.h"

#include <optional>

class QWidget;

namespace mezamerun::ui {

// Carries out the window operations an event asked for, in their order, then
// tells the outside world what the alarm now needs of it: the machine awake,
// the lid not suspending it, a wake timer, the output heard, the sound's
// troubles told only while an alarm is armed, the desktop's notice of a
// ringing alarm.
// `tickTime` is the reading the tick decoded, shown by ShowTime; other events
// read the clock here.
void applyEffects(Program& program, const core::Effects& effects,
                  const std::optional<core::LocalDateTime>& tickTime = std::nullopt);

// Visible and in front; a minimised window stays minimised.
void showWindow(QWidget* window);

// The window in which the ringing alarm is ended: the challenge window for
// the typing methods, else the main window with its release button; null
// while no alarm rings.
QWidget* windowThatEndsTheAlarm(const Program& program);

} // namespace mezamerun::ui
