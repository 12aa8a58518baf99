#pragma once

#include "core/user_notice.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class QMessageBox;

namespace mezamerun::ui {

// Says, in a window of its own beside the program's, what would keep the
// alarm from waking the user. Nothing waits for it: it is not modal, and it
// shows without taking the focus from the window the user is typing in.
// One window per trouble; told again, it comes back to the front, and it
// goes once the trouble is withdrawn. Told and withdrawn from several threads,
// the window follows the last word said, in the order it was said.
class NoticeWindows : public QObject, public core::UserNotice {
public:
    NoticeWindows();
    ~NoticeWindows() override;

    // From any thread: the window is shown and hidden from the GUI thread,
    // at once when told from there.
    void tell(core::Trouble trouble, std::string_view details) override;
    void withdraw(core::Trouble trouble) override;

    // The window showing this trouble, or null while none was told.
    QMessageBox* windowFor(core::Trouble trouble) const;

    // What the window says of a trouble, in the program's language.
    static QString textFor(core::Trouble trouble);

private:
    // The last word said of a trouble.
    struct Word {
        bool shown = false;
        QString details;
        std::uint64_t number = 0; // counts every word said, of any trouble
    };

    void say(core::Trouble trouble, bool shown, const QString& details);
    void follow(core::Trouble trouble, std::uint64_t number);
    void show(core::Trouble trouble, const QString& details);
    void hide(core::Trouble trouble);

    std::mutex mutex_;
    std::map<core::Trouble, Word> said_; // guarded by mutex_
    std::uint64_t words_ = 0;            // guarded by mutex_
    std::map<core::Trouble, std::unique_ptr<QMessageBox>> windows_; // GUI thread only
};

} // namespace mezamerun::ui
