#pragma once

#include "program.h"

#include <QWidget>

class QPlainTextEdit;

namespace mezamerun::ui {

// The Help window with the usage text. The text can be edited while the
// program runs; nothing of it is saved.
class THelpForm : public QWidget {
public:
    explicit THelpForm(Program& program);

    void FormCreate();

    QPlainTextEdit* HelpMemo;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Program& program_;
    bool textPutIn_ = false;
};

} // namespace mezamerun::ui
