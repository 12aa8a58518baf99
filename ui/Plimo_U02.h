#pragma once

#include "program.h"

#include <QWidget>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTimer;

namespace mezamerun::ui {

// The alarm time dialog: hour, minute and AM/PM, the current time, and the
// one-second timer that drives the whole alarm whether the dialog is shown or not.
class TAlarm : public QWidget {
public:
    explicit TAlarm(Program& program);

    void FormCreate();
    void CBox1Change();
    void CBox2Change();
    void BtnSetteiClick();
    void BBtnYameClick();
    void Timer1Timer();

    QLabel* Label1;
    QLabel* Label2;
    QPushButton* BtnSettei;
    QPushButton* BBtnYame;
    QLabel* Panel1;
    QComboBox* CBox2;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QComboBox* CBox1;
    QTimer* Timer1;

private:
    void scheduleNextTick();

    Program& program_;
};

} // namespace mezamerun::ui
