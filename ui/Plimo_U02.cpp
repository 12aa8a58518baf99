/*
 * The alarm-time dialog takes an hour, a minute and AM or PM from the user, shows the current
 * time, and owns the one-second timer that drives the core alarm. Each edit of the hour or minute
 * text goes straight to the core alarm state, and Set passes all three to setAlarmTime, whose
 * effects go through applyEffects. The constructor starts the timer at once; each tick reads the
 * clock, runs the core tick with the main window's wake method, applies its effects with that same
 * reading, then schedules the next tick. Cancel and Esc only hide the dialog, so ticking goes on
 * while it is hidden. FormCreate must come after the main window's Settings exist, since it reads
 * the saved placement from them.
 */
#include "Plimo_U02.h"

#include "Plimo_U01.h"
#include "apply_effects.h"
#include "error_box.h"
#include "fonts.h"
#include "look.h"
#include "radio_group.h"
#include "radio_wells.h"
#include "time_text.h"
#include "window_frame.h"
#include "window_role.h"

#include "core/alarm_tick.h"
#include "core/alarm_time_setting.h"

#include <QAction>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <utility>

namespace mezamerun::ui {

using namespace core;

namespace {

// Ticks land this long after each second of the wall clock, so the decoded
// second is the one that has just begun.
constexpr int kTickLagMs = 5;

// Builds an editable box that lists first to last as two-digit text (1 to 12 gives "01" to "12")
// and opens with no item chosen, showing the placeholder as its text.
QComboBox* comboBox(QWidget* parent, std::string_view placeholder, int first, int last, QRect geometry)
{
    auto* box = new QComboBox(parent);
    // The font comes before the edit and its text, which would otherwise be
    // laid out in the window's font first.
    place(box, geometry.x(), geometry.y(), geometry.width(), geometry.height(),
          layoutFont(kMsGothic, 16, FontStyle::Bold));
    box->setEditable(true);
    // Typed text is never added to the list; it is read back through currentText.
    box->setInsertPolicy(QComboBox::NoInsert);
    // An editable box completes inline by default: "5" would become "50".
    // The time set must be exactly what was typed.
    box->setCompleter(nullptr);
    for (int value = first; value <= last; ++value)
        box->addItem(QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')));
    // Clearing the index before setting the text keeps the first item ("00" or "01") from standing
    // in for the placeholder.
    box->setCurrentIndex(-1);
    box->setEditText(QString::fromUtf8(placeholder.data(), static_cast<qsizetype>(placeholder.size())));
    setColors(box, clBlack, clWhite);
    return box;
}

} // namespace

TAlarm::TAlarm(Program& program)
    : program_(program)
{
    presentAsDialog(this);
    // The dialog has only close and minimise buttons in its title bar.
    frameWindow(this, QStringLiteral("アラーム設定 "), {383, 185}, TitleButtons::CloseAndMinimise);
    setBackground(this, clMaroon);
    setFont(layoutFont(kMsMincho, 12));

    Label1 = new QLabel(QStringLiteral("何時に起きますか？"), this);
    place(Label1, 88, 16, 217, 24, layoutFont(kMsPGothic, 24, FontStyle::Bold));
    Label1->setAlignment(Qt::AlignCenter);
    setColors(Label1, clAqua, clBlack);

    Label2 = new QLabel(QStringLiteral("NOW:"), this);
    place(Label2, 280, 48, 37, 15, layoutFont(kMsGothic, 15, FontStyle::Bold));
    setTextColor(Label2, clWhite);

    BtnSettei = new QPushButton(QStringLiteral("設定します"), this);
    place(BtnSettei, 24, 128, 169, 41, layoutFont(kMsPGothic, 32, FontStyle::Bold));
    BBtnYame = new QPushButton(QStringLiteral("キャンセル"), this);
    place(BBtnYame, 208, 128, 155, 41, layoutFont(kMsPGothic, 29, FontStyle::Bold));
    // Neither button takes Enter merely by having the focus.
    for (QPushButton* b : {BtnSettei, BBtnYame})
        b->setAutoDefault(false);

    Panel1 = new QLabel(this);
    place(Panel1, 240, 64, 113, 41, layoutFont(kMsPGothic, 16, FontStyle::Bold));
    Panel1->setAlignment(Qt::AlignCenter);
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setLineWidth(1);
    setColors(Panel1, clYellow, clBlack);

    // Minutes run from 0 to 59, shown as "00" to "59".
    CBox2 = comboBox(this, kMinutePlaceholder, 0, 59, {112, 64, 49, 24});
    RadioButton1 = new QRadioButton(QStringLiteral("AM "), this);
    place(RadioButton1, 176, 56, 57, 25, layoutFont(kTimesNewRoman, 19, FontStyle::Bold));
    RadioButton2 = new QRadioButton(QStringLiteral("PM"), this);
    place(RadioButton2, 176, 80, 57, 25, layoutFont(kTimesNewRoman, 19, FontStyle::Bold));
    auto* halfDay = new QButtonGroup(this);
    for (QRadioButton* r : {RadioButton1, RadioButton2}) {
        setTextColor(r, clLime);
        halfDay->addButton(r);
    }
    // AM is checked from the start, so one half of the day is always chosen; Set reads PM only
    // when RadioButton2 is checked.
    RadioButton1->setChecked(true);
    tabStopsAtCheckedItemOnly(halfDay);
    drawIndicatorsAsWells(halfDay);
    // Hours run from 1 to 12, a twelve-hour clock completed by the AM/PM pair.
    CBox1 = comboBox(this, kHourPlaceholder, 1, 12, {48, 64, 49, 24});
    // The box's own edit has the focus, and a screen reader names the box by
    // its text: the edit carries the name too.
    for (const auto& [box, name] : {std::pair{CBox1, QStringLiteral("起きる時刻の時")},
                                    std::pair{CBox2, QStringLiteral("起きる時刻の分")}}) {
        box->setAccessibleName(name);
        box->lineEdit()->setAccessibleName(name);
    }
    Panel1->setAccessibleName(QStringLiteral("現在の時刻"));

    // The tab chain runs Set, hour, minute, AM, PM, Cancel, whatever order the controls were
    // created in.
    setTabOrder(BtnSettei, CBox1);
    setTabOrder(CBox1, CBox2);
    setTabOrder(CBox2, RadioButton1);
    setTabOrder(RadioButton1, RadioButton2);
    setTabOrder(RadioButton2, BBtnYame);

    auto* escape = new QAction(this);
    escape->setShortcut(Qt::Key_Escape);
    addAction(escape);

    connect(CBox1, &QComboBox::editTextChanged, this, &TAlarm::CBox1Change);
    connect(CBox2, &QComboBox::editTextChanged, this, &TAlarm::CBox2Change);
    connect(BtnSettei, &QPushButton::clicked, this, &TAlarm::BtnSetteiClick);
    connect(BBtnYame, &QPushButton::clicked, this, &TAlarm::BBtnYameClick);
    // Esc clicks Cancel, so both hide the dialog in the same way.
    connect(escape, &QAction::triggered, BBtnYame, &QPushButton::click);

    Timer1 = new QTimer(this);
    Timer1->setTimerType(Qt::PreciseTimer);
    Timer1->setSingleShot(true);
    connect(Timer1, &QTimer::timeout, this, &TAlarm::Timer1Timer);
    // The first tick is scheduled at construction; the dialog need never be shown for the alarm to
    // run.
    scheduleNextTick();

    // The design position holds until FormCreate replaces it with the saved one.
    moveTo(this, designPosition(Window::Alarm));
}

void TAlarm::FormCreate()
{
    // The saved placement comes from the main window's settings and is kept on some screen, so a
    // window saved on a screen that is gone still appears.
    moveTo(this, onSomeScreen(this, placeWindow(*program_.OpeningTitle->Settings, Window::Alarm)));
}

void TAlarm::CBox1Change()
{
    // Every text change, typed or picked from the list, reaches the core alarm at once, before Set
    // is pressed.
    takeHourText(program_.alarm, CBox1->currentText().toStdString());
}

void TAlarm::CBox2Change()
{
    takeMinuteText(program_.alarm, CBox2->currentText().toStdString());
}

void TAlarm::BtnSetteiClick()
{
    guarded(this, [this] {
        // The half of the day is read at the click, not tracked as the buttons change.
        const HalfDay half = RadioButton2->isChecked() ? HalfDay::PM : HalfDay::AM;
        applyEffects(program_, setAlarmTime(program_.alarm, CBox1->currentText().toStdString(),
                                            CBox2->currentText().toStdString(), half));
    });
}

void TAlarm::BBtnYameClick()
{
    hide();
}

void TAlarm::Timer1Timer()
{
    // One reading serves both the tick and the effects, so the time shown matches the time the
    // tick decided on.
    const ClockReading now = program_.services.clock.now();
    // The wake method is read at each tick, so a change in the main window takes effect on the
    // next one.
    applyEffects(program_, tick(program_.alarm, now, program_.OpeningTitle->wakeMethod()), now.local);
    scheduleNextTick();
}

// Re-aligned at every tick, so ticks follow the wall clock's seconds instead
// of drifting by the time each tick takes.
void TAlarm::scheduleNextTick()
{
    // At 12:00:00.300 the timer gets 1000 - 300 + 5 = 705 ms and fires at about 12:00:01.005; at
    // .000 it waits 1005 ms.
    const int millisecond = program_.services.clock.now().local.millisecond;
    Timer1->start(1000 - millisecond + kTickLagMs);
}

} // namespace mezamerun::ui
