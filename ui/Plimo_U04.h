#pragma once

#include "program.h"

#include <QWidget>

class QLineEdit;

namespace mezamerun::ui {

// The wake-up challenge window: it stands between a ringing alarm and the
// user for the typing methods.
class TGetGame : public QWidget {
public:
    explicit TGetGame(Program& program);

    void FormCreate();

    QLineEdit* Write1;

private:
    Program& program_;
};

} // namespace mezamerun::ui
