#pragma once

#include "program.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace mezamerun::ui {

// The About window: the program's name and version, the makers' lines and a
// date on a green ground, beside the "OK?" picture button that closes it.
class TAboutme : public QWidget {
public:
    explicit TAboutme(Program& program);

    void FormCreate();
    void BBtnPompoClick();

    QPushButton* BBtnPompo;
    QLabel* lblKon;
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;

private:
    Program& program_;
};

} // namespace mezamerun::ui
