#pragma once

#include "program.h"

#include <QWidget>

namespace mezamerun::ui {

// The Help window with the usage text.
class THelpForm : public QWidget {
public:
    explicit THelpForm(Program& program);

    void FormCreate();

private:
    Program& program_;
};

} // namespace mezamerun::ui
