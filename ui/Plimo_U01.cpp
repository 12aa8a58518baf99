#include "Plimo_U01.h"

#include "Plimo_U02.h"
#include "Plimo_U03.h"
#include "Plimo_U04.h"
#include "Plimo_U05.h"
#include "apply_effects.h"
#include "core/application_title.h"
#include "error_box.h"
#include "fonts.h"
#include "look.h"
#include "radio_group.h"
#include "radio_wells.h"
#include "window_frame.h"

#include "core/run_control.h"
#include "core/settings_keys.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>

namespace mezamerun::ui {

using namespace core;

namespace {

constexpr QSize kClient{550, 339};

QPushButton* button(QWidget* client, const char* text, QRect geometry, const QFont& font)
{
    auto* b = new QPushButton(QString::fromUtf8(text), client);
    place(b, geometry.x(), geometry.y(), geometry.width(), geometry.height(), font);
    b->setAutoDefault(false);
    return b;
}

QLineEdit* display(QWidget* client, const char* text, QRect geometry, TColor textColor, TColor background)
{
    // The font comes before the text: a line edit lays its text out at once,
    // and would otherwise load the window's font only to lay it out again.
    auto* e = new QLineEdit(client);
    place(e, geometry.x(), geometry.y(), geometry.width(), geometry.height(),
          layoutFont(kMsPGothic, 21, FontStyle::Bold));
    e->setText(QString::fromUtf8(text));
    e->setReadOnly(true);
    setColors(e, textColor, background);
    return e;
}

WindowState stateOf(const QWidget* window)
{
    if (window->isMinimized())
        return WindowState::Minimised;
    if (window->isMaximized())
        return WindowState::Maximised;
    return WindowState::Normal;
}

} // namespace

TOpeningTitle::TOpeningTitle(Program& program)
    : program_(program)
{
    auto* client = new QWidget(this);
    client->setFixedSize(kClient);
    setCentralWidget(client);
    setBackground(this, clTeal);
    buildControls(client);
    buildMenus();
    // Last: every control has a font of its own, and a control made while the
    // window already had this one would load it only to lay out its empty text.
    setFont(layoutFont(kMsPMincho, 11));
    frameWindow(this, QString::fromUtf8(kApplicationTitle), kClient + QSize(0, menuBar()->sizeHint().height()),
                TitleButtons::CloseAndMinimise);
    moveTo(this, designPosition(Window::OpeningTitle));
}

TOpeningTitle::~TOpeningTitle() = default;

void TOpeningTitle::buildControls(QWidget* client)
{
    Label1 = new QLabel(QStringLiteral("メザメルン!"), client);
    place(Label1, 14, 8, 523, 93, layoutFont(kMsPGothic, 93, FontStyle::Bold));
    Label1->setAlignment(Qt::AlignCenter);
    setColors(Label1, clRed, clBlack);

    BtnSettei = button(client, "時間を設定します", {16, 112, 305, 49}, layoutFont(kMsPGothic, 37));
    BtnHelp = button(client, "?", {504, 112, 33, 49}, layoutFont(kMsGothic, 47));
    BtnYame = button(client, "終了します", {328, 112, 169, 49}, layoutFont(kMsPGothic, 35));
    Edit1 = display(client, "起床時間は？", {16, 168, 137, 29}, clLime, clPurple);
    Edit2 = display(client, "起床時間を設定してください", {160, 168, 377, 29}, clWhite, clNavy);
    Button1 = button(client, "アラーム解除", {328, 248, 209, 81}, layoutFont(kMsPGothic, 35, FontStyle::Bold));
    BtnKidou = button(client, "起動します", {16, 248, 305, 81}, layoutFont(kMsPGothic, 63, FontStyle::Bold));
    // A screen reader names a control by its accessible name; these say what
    // each shows or does where the text alone does not.
    Label1->setAccessibleName(QString::fromUtf8(kApplicationTitle));
    // Minimised, a window is named by its icon text.
    setWindowIconText(QString::fromUtf8(kApplicationTitle));
    BtnHelp->setAccessibleName(QStringLiteral("使い方"));
    Edit1->setAccessibleName(QStringLiteral("設定した起床時間"));
    Edit2->setAccessibleName(QStringLiteral("案内"));

    RadioMode = new QGroupBox(QStringLiteral("起きる方法"), client);
    place(RadioMode, 16, 200, 521, 41, layoutFont(kMsPGothic, 16));
    setColors(RadioMode, clAqua, clTeal);
    RadioModeItems = new QButtonGroup(RadioMode);
    auto* items = new QHBoxLayout(RadioMode);
    items->setContentsMargins(8, 0, 8, 0);
    const char* methods[] = {"音だけでメザメルン", "普通にメザメルン", "絶対にメザメルン"};
    for (int index = 0; index < 3; ++index) {
        auto* item = new QRadioButton(QString::fromUtf8(methods[index]), RadioMode);
        setTextColor(item, clAqua);
        RadioModeItems->addButton(item, index);
        items->addWidget(item);
    }
    RadioModeItems->button(static_cast<int>(WakeMethod::Normal))->setChecked(true);
    tabStopsAtCheckedItemOnly(RadioModeItems);
    drawIndicatorsAsWells(RadioModeItems);

    setTabOrder(BtnSettei, RadioModeItems->button(0));
    setTabOrder(RadioModeItems->button(0), RadioModeItems->button(1));
    setTabOrder(RadioModeItems->button(1), RadioModeItems->button(2));
    setTabOrder(RadioModeItems->button(2), BtnKidou);
    setTabOrder(BtnKidou, Button1);
    setTabOrder(Button1, BtnYame);
    setTabOrder(BtnYame, BtnHelp);
    setTabOrder(BtnHelp, Edit1);
    setTabOrder(Edit1, Edit2);

    connect(BtnSettei, &QPushButton::clicked, this, &TOpeningTitle::BtnSetteiClick);
    connect(BtnHelp, &QPushButton::clicked, this, &TOpeningTitle::BtnHelpClick);
    connect(BtnYame, &QPushButton::clicked, this, &TOpeningTitle::BtnYameClick);
    connect(BtnKidou, &QPushButton::clicked, this, &TOpeningTitle::BtnKidouClick);
    connect(Button1, &QPushButton::clicked, this, &TOpeningTitle::Button1Click);
}

void TOpeningTitle::buildMenus()
{
    MainMenu1 = menuBar();
    MainMenu1->setFont(layoutFont(kMsPGothic, 12));
    N1 = MainMenu1->addAction(QStringLiteral("アラーム時間設定(&S)"));
    HELP1 = MainMenu1->addMenu(QStringLiteral("ヘルプ(&H)"));
    HowToUse1 = HELP1->addAction(QStringLiteral("使い方(&U)"));
    Auther = HELP1->addAction(QStringLiteral("バージョン情報(&A)"));
    EXIT1 = MainMenu1->addAction(QStringLiteral("終了(&X)"));

    PopupMenu1 = new QMenu(this);
    SETTIME1 = PopupMenu1->addAction(QStringLiteral("アラーム時間設定"));
    HELP2 = PopupMenu1->addAction(QStringLiteral("ヘルプ"));
    ABOUT1 = PopupMenu1->addAction(QStringLiteral("バージョン情報"));
    EXIT2 = PopupMenu1->addAction(QStringLiteral("終了"));
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(mapToGlobal(at)); });

    for (QAction* item : {N1, SETTIME1})
        connect(item, &QAction::triggered, this, &TOpeningTitle::BtnSetteiClick);
    for (QAction* item : {HowToUse1, HELP2})
        connect(item, &QAction::triggered, this, &TOpeningTitle::BtnHelpClick);
    for (QAction* item : {Auther, ABOUT1})
        connect(item, &QAction::triggered, this, &TOpeningTitle::AutherClick);
    for (QAction* item : {EXIT1, EXIT2})
        connect(item, &QAction::triggered, this, &TOpeningTitle::BtnYameClick);
}

WakeMethod TOpeningTitle::wakeMethod() const
{
    return static_cast<WakeMethod>(RadioModeItems->checkedId());
}

void TOpeningTitle::FormCreate()
{
    Settings = std::make_unique<core::Settings>(program_.services.profile, std::string(kSettingsFileName));
    const MainWindowPlacement placement = placeOpeningTitle(*Settings);
    moveTo(this, onSomeScreen(this, placement.position));
    if (placement.state == WindowState::Minimised)
        setWindowState(Qt::WindowMinimized);
    else if (placement.state == WindowState::Maximised)
        setWindowState(Qt::WindowMaximized);
}

void TOpeningTitle::saveWindowsOnClose()
{
    const ClosingWindows closing{stateOf(this), isActiveWindow(), positionOf(this), positionOf(program_.GetGame),
                                 isOnScreen(this), placesAreKnown()};
    core::saveWindowsOnClose(*Settings, closing);
}

bool TOpeningTitle::FormClose()
{
    return guarded(this, [this] { saveWindowsOnClose(); });
}

void TOpeningTitle::closeOnRequest()
{
    try {
        saveWindowsOnClose();
    } catch (const core::Error& error) {
        qWarning("mezamerun: %s; the program ends all the same.", error.what());
    }
    program_.endProgram();
}

void TOpeningTitle::closeEvent(QCloseEvent* event)
{
    if (!FormClose()) {
        event->ignore();
        return;
    }
    event->accept();
    program_.endProgram();
}

void TOpeningTitle::BtnSetteiClick()
{
    showWindow(program_.Alarm);
}

void TOpeningTitle::BtnHelpClick()
{
    showWindow(program_.HelpForm);
}

void TOpeningTitle::AutherClick()
{
    showWindow(program_.Aboutme);
}

void TOpeningTitle::BtnYameClick()
{
    close();
}

void TOpeningTitle::BtnKidouClick()
{
    applyEffects(program_, start(program_.alarm, program_.Alarm->CBox1->currentText().toStdString(),
                                 program_.Alarm->CBox2->currentText().toStdString()));
}

void TOpeningTitle::Button1Click()
{
    applyEffects(program_, release(program_.alarm));
}

} // namespace mezamerun::ui
