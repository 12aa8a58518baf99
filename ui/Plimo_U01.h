#pragma once

#include "core/settings.h"
#include "program.h"

#include <QMainWindow>

#include <memory>

class QButtonGroup;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;

namespace mezamerun::ui {

// The main window: the program's name, its commands as buttons, menu bar and
// popup menu, the alarm time that was set, and the choice of wake-up method.
// Closing it ends the program.
class TOpeningTitle : public QMainWindow {
public:
    explicit TOpeningTitle(Program& program);
    ~TOpeningTitle() override;

    // The item index of RadioMode: the wake-up method, read afresh at each use.
    core::WakeMethod wakeMethod() const;

    void FormCreate();
    bool FormClose();
    // A request to end the whole program (logout, shutdown, a termination
    // signal) runs the close handler too, also while the window is hidden.
    // Nobody may be there to answer an error box: a refused write is
    // reported on standard error and the program ends all the same.
    void closeOnRequest();
    void BtnSetteiClick();
    void BtnHelpClick();
    void AutherClick();
    void BtnYameClick();
    void BtnKidouClick();
    void Button1Click();

    QLabel* Label1;
    QPushButton* BtnSettei;
    QPushButton* BtnHelp;
    QPushButton* BtnYame;
    QMenuBar* MainMenu1;
    QAction* N1;
    QMenu* HELP1;
    QAction* EXIT1;
    QAction* HowToUse1;
    QAction* Auther;
    QLineEdit* Edit1;
    QMenu* PopupMenu1;
    QAction* SETTIME1;
    QAction* HELP2;
    QAction* EXIT2;
    QLineEdit* Edit2;
    QPushButton* Button1;
    QPushButton* BtnKidou;
    QGroupBox* RadioMode;
    QButtonGroup* RadioModeItems;
    QAction* ABOUT1;

    std::unique_ptr<core::Settings> Settings;

protected:
    // Every way of closing the main window runs the close handler first; a
    // failed handler keeps the program running.
    void closeEvent(QCloseEvent* event) override;

private:
    void saveWindowsOnClose();
    void buildControls(QWidget* client);
    void buildMenus();

    Program& program_;
};

} // namespace mezamerun::ui
