#pragma once

#include "core/sentence_draw.h"
#include "program.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QWindow;

namespace mezamerun::ui {

// The wake-up challenge window: it shows a sentence drawn from the pool and
// stands between a ringing alarm and the user until that sentence is typed.
class TGetGame : public QWidget {
public:
    explicit TGetGame(Program& program);

    void FormCreate();
    void FormActivate();
    void Write1Change();
    void Write1KeyPress(int keyChar);
    void Button1Click();

    // Shown by the alarm, above every other window until it is hidden. Its
    // activation draws the sentence; where the desktop does not hand it the
    // focus, it still draws one and asks for attention.
    void showForAlarm();

    QLabel* Label1;
    QLabel* Panel1;
    QLineEdit* Write1;
    QLabel* Look1;
    QPushButton* Button1;

    core::SentenceDrawFields Draw;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void focusWindowChanged(QWindow* focus);
    void drawIfFocusRefused();

    Program& program_;
    bool composing_ = false;          // the input method holds unconverted text
    bool shownSinceActive_ = false;   // shown since it was last the active window
    bool drawnSinceAlarmShow_ = false;
    QWindow* currentFocus_ = nullptr;
};

} // namespace mezamerun::ui
