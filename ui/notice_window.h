#pragma once

#include "core/user_notice.h"
#include "window_system.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QDialog;
class QEvent;
class QVBoxLayout;
class QWidget;

namespace mezamerun::ui {

// Says, in one window beside the program's, every trouble that would keep
// the alarm from waking the user now: what is wrong and what the user can
// do, in the program's language, one trouble under the other in a fixed
// order. Nothing waits for it: it is not modal, and it shows without taking
// the focus from the window the user is typing in. It stands in a corner of
// the screen the program's windows are on, clear of them as far as it can,
// and never over the release button or the input box while any place avoids
// them; it moves when they do. A trouble's lines go when
// it is withdrawn, and the window with the last of them; a trouble told
// later brings it back, even after the user closed it. Told and withdrawn
// from several threads, the window follows the last word said of each
// trouble, in the order it was said.
class NoticeWindows : public QObject, public core::UserNotice {
public:
    // `windowSystem`, where there is one, keeps the window from the keyboard
    // on desktops that would hand it over regardless of the toolkit's word.
    explicit NoticeWindows(WindowSystem* windowSystem = nullptr);
    ~NoticeWindows() override;

    // From any thread: the window changes on the GUI thread, at once when
    // told from there.
    void tell(core::Trouble trouble) override;
    void withdraw(core::Trouble trouble) override;

    // What the window says of a trouble.
    struct Text {
        QString wrong; // what the user would live through
        QString toDo;  // what they can do about it
    };
    static Text textFor(core::Trouble trouble);

protected:
    // While the window shows: the program's windows moved, resized, shown
    // or hidden, so that it keeps clear of them.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The last word said of a trouble.
    struct Word {
        bool shown = false;
        std::uint64_t number = 0; // counts every word said, of any trouble
    };

    void say(core::Trouble trouble, bool shown);
    void follow(core::Trouble trouble, std::uint64_t number);
    void show(core::Trouble trouble);
    void hide(core::Trouble trouble);
    void makeWindow();
    void fitAndPlace();
    void place();

    WindowSystem* const windowSystem_;

    std::mutex mutex_;
    std::map<core::Trouble, Word> said_; // guarded by mutex_
    std::uint64_t words_ = 0;            // guarded by mutex_

    // GUI thread only. The sections are the window's children, in the
    // troubles' order.
    std::unique_ptr<QDialog> window_;
    QVBoxLayout* sectionsLayout_ = nullptr;
    std::map<core::Trouble, QWidget*> sections_;
    bool placeQueued_ = false;
};

} // namespace mezamerun::ui
