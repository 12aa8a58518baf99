#include "notice_window.h"

#include "core/application_title.h"

#include <QDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace mezamerun::ui {
namespace {

constexpr int kCornerMargin = 16;
constexpr int kSectionSpacing = 12;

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

} // namespace

NoticeWindows::NoticeWindows() = default;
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
    // The challenge window keeps the keyboard while its alarm rings.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    window->setAccessibleName(QStringLiteral("お知らせ"));

    auto* icon = new QLabel(window);
    const int iconSize = window->style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, window);
    icon->setPixmap(window->style()->standardIcon(QStyle::SP_MessageBoxWarning, nullptr, window).pixmap(iconSize));
    icon->setAccessibleName(QStringLiteral("警告"));
    icon->setAlignment(Qt::AlignTop);

    sectionsLayout_ = new QVBoxLayout;
    sectionsLayout_->setSpacing(kSectionSpacing);

    // The toolkit's own buttons are labelled in English.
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
}

void NoticeWindows::hide(core::Trouble trouble)
{
    const auto found = sections_.find(trouble);
    if (found == sections_.end())
        return;
    sectionsLayout_->removeWidget(found->second);
    delete found->second;
    sections_.erase(found);
    if (sections_.empty())
        window_->hide();
    else
        fitAndPlace();
}

// In the corner where desktops show their notifications, clear of the
// program's own windows: it must never cover the release button. Wholly on
// the screen, however much it says.
void NoticeWindows::fitAndPlace()
{
    window_->layout()->activate();
    window_->adjustSize();
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const QSize outer = window_->frameGeometry().size();
    const int x = std::max(area.left(), area.left() + area.width() - outer.width() - kCornerMargin);
    const int y = std::max(area.top(), area.top() + area.height() - outer.height() - kCornerMargin);
    window_->move(x, y);
}

} // namespace mezamerun::ui
