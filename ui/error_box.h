#pragma once

#include "core/application_title.h"
#include "core/errors.h"

#include <QWidget>

#include <string_view>

namespace mezamerun::ui {

// The program's error box: the message followed by ".", the application's
// title as caption, an error icon and one OK button. Modal; ticks go on.
void showErrorBox(QWidget* parent, std::string_view message);

// Runs a handler; an Error abandons the rest of it and is shown in the box,
// and the program goes on with what was done before the failing step.
// Returns false when the handler failed.
template <class Handler>
bool guarded(QWidget* window, Handler&& handler)
{
    try {
        handler();
        return true;
    } catch (const core::Error& error) {
        showErrorBox(window, error.what());
        return false;
    }
}

} // namespace mezamerun::ui
