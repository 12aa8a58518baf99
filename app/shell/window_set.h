#pragma once

#include "Plimo_U01.h"
#include "Plimo_U02.h"
#include "Plimo_U03.h"
#include "Plimo_U04.h"
#include "Plimo_U05.h"

#include <memory>

namespace mezamerun::app {

// The five windows, created once at start-up and kept until the program ends.
struct WindowSet {
    std::unique_ptr<ui::TOpeningTitle> OpeningTitle;
    std::unique_ptr<ui::TAlarm> Alarm;
    std::unique_ptr<ui::TAboutme> Aboutme;
    std::unique_ptr<ui::TGetGame> GetGame;
    std::unique_ptr<ui::THelpForm> HelpForm;
};

// Creates the windows in their order: each is made, its program-wide name
// set, then its creation handler runs. All stay hidden.
WindowSet createWindowSet(ui::Program& program);

// The main window opens in the state its creation handler left it in.
void showMainWindow(ui::TOpeningTitle& window);

// Start-up: as createWindowSet, in the same order, but the main window is
// shown as soon as it is made, and the four hidden windows are made once the
// window system has put it on the screen (or after a short wait). No input
// of the user is handled before all five exist.
WindowSet startWindowSet(ui::Program& program);

} // namespace mezamerun::app
