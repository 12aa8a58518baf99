#include "notice_window.h"

#include "core/application_title.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QMetaObject>
#include <QThread>

namespace mezamerun::ui {
namespace {

constexpr int kCornerMargin = 16;

} // namespace

NoticeWindows::NoticeWindows() = default;
NoticeWindows::~NoticeWindows() = default;

QString NoticeWindows::textFor(core::Trouble trouble)
{
    switch (trouble) {
    case core::Trouble::NoSound:
        return QStringLiteral("アラームの音を鳴らせません。\n"
                              "サウンドサーバーにも音声デバイスにも音を出せないため、"
                              "このままでは時刻になっても音が聞こえません。");
    case core::Trouble::Unheard:
        return QStringLiteral("アラームの音が聞こえない状態です。\n"
                              "音声出力がミュートまたは小さな音量のままで、上げることができません。"
                              "音量を確かめてください。");
    case core::Trouble::NoWakeTimer:
        return QStringLiteral("スリープ中のパソコンをアラームの時刻に起こせません。\n"
                              "パソコンをスリープさせずにお休みください。");
    case core::Trouble::NoKeepAwake:
        return QStringLiteral("パソコンがスリープするのを止められません。\n"
                              "スリープするとアラームが鳴りません。");
    }
    return {};
}

void NoticeWindows::tell(core::Trouble trouble, std::string_view details)
{
    say(trouble, true, QString::fromUtf8(details.data(), static_cast<qsizetype>(details.size())));
}

void NoticeWindows::withdraw(core::Trouble trouble)
{
    say(trouble, false, {});
}

// A word from another thread reaches the window later than one said here
// meanwhile: each word is kept, and only the last one said of a trouble is
// followed, so a notice withdrawn here is not brought back by an older
// word still on its way, nor one told again hidden by an older withdrawal.
void NoticeWindows::say(core::Trouble trouble, bool shown, const QString& details)
{
    std::uint64_t number = 0;
    {
        const std::lock_guard lock(mutex_);
        number = ++words_;
        said_[trouble] = {shown, details, number};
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
        show(trouble, word.details);
    else
        hide(trouble);
}

QMessageBox* NoticeWindows::windowFor(core::Trouble trouble) const
{
    const auto found = windows_.find(trouble);
    return found == windows_.end() ? nullptr : found->second.get();
}

void NoticeWindows::show(core::Trouble trouble, const QString& details)
{
    std::unique_ptr<QMessageBox>& window = windows_[trouble];
    if (!window) {
        // A caption of its own: the task bar and the window list tell it from the main window.
        window = std::make_unique<QMessageBox>(QMessageBox::Warning,
                                               QString::fromUtf8(core::kApplicationTitle) + QStringLiteral("のお知らせ"),
                                               textFor(trouble), QMessageBox::Ok);
        window->setObjectName(QStringLiteral("NoticeBox"));
        window->setWindowModality(Qt::NonModal);
        // The challenge window keeps the keyboard while its alarm rings.
        window->setAttribute(Qt::WA_ShowWithoutActivating);
        window->setAccessibleName(QStringLiteral("お知らせ"));
    }
    // Shown as it is, not behind a details button the toolkit labels in English.
    window->setInformativeText(details);
    window->adjustSize();
    // In the corner where desktops show their notifications, clear of the
    // program's own windows: it must never cover the release button.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        window->move(area.right() - window->width() - kCornerMargin, area.bottom() - window->height() - kCornerMargin);
    }
    window->show();
    window->raise();
}

void NoticeWindows::hide(core::Trouble trouble)
{
    if (QMessageBox* window = windowFor(trouble))
        window->hide();
}

} // namespace mezamerun::ui
