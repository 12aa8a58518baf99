#pragma once

#include "harness.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <memory>

// What a user does with the windows, as the tests do it.
namespace mezamerun::test {

struct ErrorBoxSeen {
    QString title;
    QString text;
    bool critical = false;
};

// Answers the next modal error box with OK and tells what it said.
inline std::shared_ptr<ErrorBoxSeen> answerNextErrorBox()
{
    auto seen = std::make_shared<ErrorBoxSeen>();
    QTimer::singleShot(0, [seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box)
            return;
        seen->title = box->windowTitle();
        seen->text = box->text();
        seen->critical = box->icon() == QMessageBox::Critical;
        box->button(QMessageBox::Ok)->click();
    });
    return seen;
}

inline void typeInto(QComboBox* box, const QString& text)
{
    box->lineEdit()->selectAll();
    QTest::keyClick(box->lineEdit(), Qt::Key_Delete);
    bool ascii = true;
    for (QChar c : text)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        QTest::keyClicks(box->lineEdit(), text);
        return;
    }
    // Japanese arrives the way an input method commits it.
    QInputMethodEvent commit;
    commit.setCommitString(text);
    QApplication::sendEvent(box->lineEdit(), &commit);
}

// Opens the drop-down list and picks the item with the keyboard, as a user does.
inline void pickFromList(QComboBox* box, const QString& item)
{
    const int index = box->findText(item);
    QVERIFY2(index >= 0, qPrintable(item));
    box->showPopup();
    QAbstractItemView* list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    QTest::keyClick(list, Qt::Key_Home);
    for (int step = 0; step < index; ++step)
        QTest::keyClick(list, Qt::Key_Down);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(!list->window()->isVisible());
    QCOMPARE(box->currentText(), item);
}

// Records the main window's hide and show events, in order.
class VisibilityLog : public QObject {
public:
    explicit VisibilityLog(QWidget* watched) { watched->installEventFilter(this); }
    QStringList events;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Hide)
            events << QStringLiteral("hide");
        else if (event->type() == QEvent::Show)
            events << QStringLiteral("show");
        return false;
    }
};

inline void setTimeInDialog(Harness& h, const QString& hour, const QString& minute, bool pm)
{
    ui::TAlarm* dialog = h.program.Alarm;
    QTest::mouseClick(h.program.OpeningTitle->BtnSettei, Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    typeInto(dialog->CBox1, hour);
    typeInto(dialog->CBox2, minute);
    QTest::mouseClick(pm ? dialog->RadioButton2 : dialog->RadioButton1, Qt::LeftButton);
    QTest::mouseClick(dialog->BtnSettei, Qt::LeftButton);
}


} // namespace mezamerun::test
