#pragma once

#include "core/user_notice.h"

#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QMessageBox;

namespace mezamerun::ui {

// Says, in a window of its own beside the program's, what would keep the
// alarm from waking the user. Nothing waits for it: it is not modal, and it
// shows without taking the focus from the window the user is typing in.
// One window per trouble; told again, it comes back to the front.
class NoticeWindows : public QObject, public core::UserNotice {
public:
    NoticeWindows();
    ~NoticeWindows() override;

    // From any thread: the window is shown from the GUI thread.
    void tell(core::Trouble trouble, std::string_view details) override;

    // The window showing this trouble, or null while none was told.
    QMessageBox* windowFor(core::Trouble trouble) const;

    // What the window says of a trouble, in the program's language.
    static QString textFor(core::Trouble trouble);

private:
    void show(core::Trouble trouble, const QString& details);

    std::map<core::Trouble, std::unique_ptr<QMessageBox>> windows_;
};

} // namespace mezamerun::ui
