#include "notice_window.h"

#include "Plimo_U01.h"
#include "Plimo_U04.h"
#include "front_window.h"
#include "warning_sign.h"

#include "core/application_title.h"
#include "core/notice_position.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <vector>

namespace mezamerun::ui {
namespace {

constexpr int kSectionSpacing = 12;
// The size of the toolkit's warning sign, which the notice showed at first.
constexpr int kSignSide = 32;

// The room a sentence may take before it wraps: one line each where the
// screen allows, so that the window stays a small box in its corner.
int widestLine()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::max(240, screen->availableGeometry().width() / 2) : 400;
}

QLabel* sentence(const QString& text, bool weighty, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    if (weighty) {
        QFont font = label->font();
        font.setBold(true);
        label->setFont(font);
    }
    label->setWordWrap(true);
    // Without it a wrapping label breaks even a short sentence in two.
    label->setMinimumWidth(std::min(label->fontMetrics().horizontalAdvance(text) + 1, widestLine()));
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    return label;
}

core::ScreenArea::Rect rectOf(const QRect& rect)
{
    return {rect.left(), rect.top(), rect.width(), rect.height()};
}

// A program window the notice keeps clear of, and the control in it the
// user must reach: the main window's release button, the challenge window's
// input box.
struct ProgramWindow {
    QWidget* window = nullptr;
    QWidget* control = nullptr;
};

// The program's windows the user sees now, the challenge window first.
std::vector<ProgramWindow> programWindowsShown()
{
    std::vector<ProgramWindow> shown;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible() || window->isMinimized())
            continue;
        if (auto* challenge = dynamic_cast<TGetGame*>(window))
            shown.insert(shown.begin(), {window, challenge->Write1});
        else if (auto* main = dynamic_cast<TOpeningTitle*>(window))
            shown.push_back({window, main->Button1});
    }
    return shown;
}

bool isProgramWindow(const QObject* object)
{
    return dynamic_cast<const TGetGame*>(object) || dynamic_cast<const TOpeningTitle*>(object);
}

} // namespace

NoticeWindows::NoticeWindows(WindowSystem* windowSystem) : windowSystem_(windowSystem) {}
NoticeWindows::~NoticeWindows() = default;

NoticeWindows::Text NoticeWindows::textFor(core::Trouble trouble)
{
    switch (trouble) {
    case core::Trouble::NoSound:
        return {QStringLiteral("アラームの音を鳴らせません。"),
                QStringLiteral("サウンドの設定とスピーカーの接続を確かめてください。")};
    case core::Trouble::Unheard:
        return {QStringLiteral("アラームの音が聞こえない状態です。"),
                QStringLiteral("ミュートになっていないか、音量を確かめてください。")};
    case core::Trouble::NoWakeTimer:
        return {QStringLiteral("スリープ中のパソコンをアラームの時刻に起こせません。"),
                QStringLiteral("パソコンをスリープさせずにお休みください。")};
    case core::Trouble::NoKeepAwake:
        return {QStringLiteral("パソコンがスリープするのを止められません。"),
                QStringLiteral("電源につないだまま、スリープしない設定にしてください。")};
    case core::Trouble::NoLidLock:
        return {QStringLiteral("ふたを閉じたときにスリープするのを止められません。"),
                QStringLiteral("ふたを開けたままにしてください。")};
    }
    return {};
}

void NoticeWindows::tell(core::Trouble trouble)
{
    say(trouble, true);
}

void NoticeWindows::withdraw(core::Trouble trouble)
{
    say(trouble, false);
}

// A word from another thread reaches the window later than one said here
// meanwhile: each word is kept, and only the last one said of a trouble is
// followed, so a trouble withdrawn here is not brought back by an older
// word still on its way, nor one told again taken away by an older withdrawal.
void NoticeWindows::say(core::Trouble trouble, bool shown)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(mutex_);
        number = ++words_;
        said_[trouble] = {shown, number};
    }
    if (QThread::currentThread() == thread()) {
        follow(trouble, number);
        return;
    }
    QMetaObject::invokeMethod(this, [this, trouble, number] { follow(trouble, number); }, Qt::QueuedConnection);
}

void NoticeWindows::follow(core::Trouble trouble, std::uint64_t number)
{
    Word word;
    {
        const std::lock_guard lock(mutex_);
        word = said_[trouble];
    }
    if (word.number != number)
        return; // a later word was said, and is followed in its turn
    if (word.shown)
        show(trouble);
    else
        hide(trouble);
}

void NoticeWindows::makeWindow()
{
    window_ = std::make_unique<QDialog>();
    QDialog* window = window_.get();
    window->setObjectName(QStringLiteral("NoticeBox"));
    // A caption of its own: the task bar and the window list tell it from the main window.
    window->setWindowTitle(QString::fromUtf8(core::kApplicationTitle) + QStringLiteral("のお知らせ"));
    window->setWindowModality(Qt::NonModal);
    // The challenge window keeps the keyboard while its alarm rings, also on
    // desktops that hand every new window the keyboard.
    neverTakesTheKeyboard(window, windowSystem_);
    window->setAccessibleName(QStringLiteral("お知らせ"));

    auto* icon = new QLabel(window);
    // Drawn at the screen's density: the toolkit's own sign is a bitmap of
    // this size, blurred when enlarged for a dense screen.
    icon->setPicture(warningSign(kSignSide));
    icon->setAccessibleName(QStringLiteral("警告"));
    icon->setAlignment(Qt::AlignTop);

    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setSpacing(kSectionSpacing);

    auto* close = new QPushButton(QStringLiteral("閉じる"), window);
    QObject::connect(close, &QPushButton::clicked, window, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto* text = new QVBoxLayout;
    text->addLayout(sectionsLayout_);
    text->addLayout(buttons);

    auto* layout = new QHBoxLayout(window);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addLayout(text);
    // The window takes the size of what it says, and no other.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void NoticeWindows::show(core::Trouble trouble)
{
    if (!window_)
        makeWindow();
    if (!sections_.contains(trouble)) {
        const Text text = textFor(trouble);
        auto* section = new QWidget(window_.get());
        auto* lines = new QVBoxLayout(section);
        lines->setContentsMargins(0, 0, 0, 0);
        lines->addWidget(sentence(text.wrong, true, section));
        lines->addWidget(sentence(text.toDo, false, section));
        const auto index = std::distance(sections_.begin(), sections_.lower_bound(trouble));
        sectionsLayout_->insertWidget(static_cast<int>(index), section);
        // Now, not once the event loop runs: the window is fitted to it below.
        section->show();
        sections_.emplace(trouble, section);
    }
    fitAndPlace();
    window_->show();
    fitAndPlace(); // with its frame, now that it has one
    window_->raise();
    // Where the desktop put it over the challenge window all the same, the
    // sentence and the input box come back over it.
    const std::vector<ProgramWindow> shown = programWindowsShown();
    if (!shown.empty() && dynamic_cast<TGetGame*>(shown.front().window))
        shown.front().window->raise();
    QCoreApplication::instance()->installEventFilter(this);
}

void NoticeWindows::hide(core::Trouble trouble)
{
    const auto found = sections_.find(trouble);
    if (found == sections_.end())
        return;
    sectionsLayout_->removeWidget(found->second);
    delete found->second;
    sections_.erase(found);
    if (sections_.empty()) {
        window_->hide();
        QCoreApplication::instance()->removeEventFilter(this);
    } else {
        fitAndPlace();
    }
}

void NoticeWindows::fitAndPlace()
{
    window_->layout()->activate();
    window_->adjustSize();
    place();
}

// On the screen of the program's windows, by the rule of the notice's
// place: clear of the windows as far as a corner allows, never over the
// release button or the input box while any place avoids them, and wholly
// on the screen, however much it says.
void NoticeWindows::place()
{
    const std::vector<ProgramWindow> shown = programWindowsShown();
    const QScreen* screen = shown.empty() ? QGuiApplication::primaryScreen() : shown.front().window->screen();
    if (!screen)
        return;
    core::NoticeSurroundings around{rectOf(screen->availableGeometry()), {}, {}};
    for (const ProgramWindow& program : shown) {
        around.windows.push_back(rectOf(program.window->frameGeometry()));
        if (program.control->isVisible())
            around.controls.push_back(
                rectOf(QRect(program.control->mapToGlobal(QPoint(0, 0)), program.control->size())));
    }
    const QSize outer = window_->frameGeometry().size();
    const core::WindowPosition at = core::noticePosition({outer.width(), outer.height()}, around);
    window_->move(at.left, at.top);
}

bool NoticeWindows::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::WindowStateChange:
        break;
    default:
        return false;
    }
    if (placeQueued_ || !window_ || !window_->isVisible() || !isProgramWindow(watched))
        return false;
    // Once the change is done (a window shown is also moved and resized),
    // and once for all of it.
    placeQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            placeQueued_ = false;
            if (window_ && window_->isVisible())
                place();
        },
        Qt::QueuedConnection);
    return false;
}

} // namespace mezamerun::ui
