#pragma once

#include "program.h"

#include <QWidget>

class QPushButton;

namespace mezamerun::ui {

// The About window: the program's name and version beside the "OK?" button.
class TAboutme : public QWidget {
public:
    explicit TAboutme(Program& program);

    void FormCreate();
    void BBtnPompoClick();

    QPushButton* BBtnPompo;

private:
    Program& program_;
};

} // namespace mezamerun::ui
