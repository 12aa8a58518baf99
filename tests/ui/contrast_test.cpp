#include "harness.h"

#include "apply_effects.h"
#include "fonts.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QTest>

#include <algorithm>
#include <cmath>

using namespace mezamerun;
using test::Harness;

namespace {

// The relative luminance and contrast ratio of WCAG 2.
double luminance(QRgb colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(colour)) + 0.7152 * linear(qGreen(colour)) + 0.0722 * linear(qBlue(colour));
}

double contrast(QRgb a, QRgb b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A radio button's indicator as drawn: the ground around it, its ring, the
// inside between the ring and the middle, and the middle, where the dot sits.
struct Indicator {
    QRgb ground = 0;
    QRgb ring = 0;
    QRgb inside = 0;
    QRgb middle = 0;
};

// Read on the button's own picture, along the row through the indicator's
// middle. The ring is the outermost part that is not the ground: of its first
// two pixels (a smoothed edge may cover two), the one that stands out more
// from the inside.
Indicator measure(QRadioButton* button)
{
    const QImage picture = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect box = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
    const double radius = box.width() / 2.0;
    const int row = box.top() + int(radius);
    const auto at = [&](double fromLeft) { return picture.pixel(box.left() + int(fromLeft), row); };

    Indicator seen;
    seen.ground = picture.pixel(box.topLeft()); // outside the circle
    seen.inside = at(radius * 0.4 + 1);
    seen.middle = at(radius);
    int edge = 0;
    while (edge < radius * 0.4 && contrast(at(edge), seen.ground) < 1.1)
        ++edge;
    seen.ring = contrast(at(edge), seen.inside) >= contrast(at(edge + 1), seen.inside) ? at(edge) : at(edge + 1);
    return seen;
}

QString describe(const Indicator& seen)
{
    return QStringLiteral("ground %1, ring %2, inside %3, middle %4; ring/ground %5, ring/inside %6, inside/ground %7, "
                          "middle/inside %8")
        .arg(QColor(seen.ground).name(), QColor(seen.ring).name(), QColor(seen.inside).name(),
             QColor(seen.middle).name())
        .arg(contrast(seen.ring, seen.ground), 0, 'f', 2)
        .arg(contrast(seen.ring, seen.inside), 0, 'f', 2)
        .arg(contrast(seen.inside, seen.ground), 0, 'f', 2)
        .arg(contrast(seen.middle, seen.inside), 0, 'f', 2);
}

enum class State { Unchecked, Checked, FocusedByKeyboard, Pressed };

} // namespace

Q_DECLARE_METATYPE(State)

class ContrastTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
    }

    // The usual rule for a control's parts is 3:1 against what is next to
    // them: the ring against the ground outside and the well inside, the dot
    // against the well.
    void aRadioButtonsRingAndDotStandOutInEveryState_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<State>("state");
        QTest::newRow("wake-up method, unchecked") << "main" << State::Unchecked;
        QTest::newRow("wake-up method, checked") << "main" << State::Checked;
        QTest::newRow("wake-up method, focused by Tab") << "main" << State::FocusedByKeyboard;
        QTest::newRow("wake-up method, pressed") << "main" << State::Pressed;
        QTest::newRow("AM/PM, unchecked") << "dialog" << State::Unchecked;
        QTest::newRow("AM/PM, checked") << "dialog" << State::Checked;
    }

    void aRadioButtonsRingAndDotStandOutInEveryState()
    {
        QFETCH(QString, window);
        QFETCH(State, state);
        Harness h;
        QWidget* shown = h.program.OpeningTitle;
        auto* checked = qobject_cast<QRadioButton*>(h.program.OpeningTitle->RadioModeItems->button(1));
        auto* other = qobject_cast<QRadioButton*>(h.program.OpeningTitle->RadioModeItems->button(2));
        QWidget* before = h.program.OpeningTitle->BtnSettei; // Tab from here enters the group
        if (window == "dialog") {
            shown = h.program.Alarm;
            checked = h.program.Alarm->RadioButton1;
            other = h.program.Alarm->RadioButton2;
            before = h.program.Alarm->CBox2;
            ui::showWindow(shown);
        }
        QVERIFY(QTest::qWaitForWindowActive(shown));
        QVERIFY(checked->isChecked() && !other->isChecked());

        QRadioButton* measured = state == State::Unchecked ? other : checked;
        if (state == State::FocusedByKeyboard) {
            before->setFocus();
            QTest::keyClick(before, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), checked);
        }
        if (state == State::Pressed) {
            QTest::mousePress(other, Qt::LeftButton);
            measured = other;
        }
        const Indicator seen = measure(measured);
        const bool dotShown = measured->isChecked();
        if (state == State::Pressed)
            QTest::mouseRelease(other, Qt::LeftButton);

        const QString what = describe(seen);
        QVERIFY2(contrast(seen.ring, seen.inside) >= 3, qPrintable(what));
        // The control's edge against the ground: the ring itself, or the well
        // right inside it where the ground is too dark for any dark ring.
        QVERIFY2(std::max(contrast(seen.ring, seen.ground), contrast(seen.inside, seen.ground)) >= 3, qPrintable(what));
        if (dotShown)
            QVERIFY2(contrast(seen.middle, seen.inside) >= 3, qPrintable(what));
        else // no dot, so that checked and unchecked are told apart
            QVERIFY2(contrast(seen.middle, seen.inside) < 1.2, qPrintable(what));
    }

    // On the main window's teal the ring itself is what edges the control.
    void theWakeUpMethodsRingsStandOutFromTheTeal()
    {
        Harness h;
        QVERIFY(QTest::qWaitForWindowExposed(h.program.OpeningTitle));
        for (QAbstractButton* item : h.program.OpeningTitle->RadioModeItems->buttons()) {
            const Indicator seen = measure(qobject_cast<QRadioButton*>(item));
            QCOMPARE(QColor(seen.ground), QColor(0, 128, 128));
            QVERIFY2(contrast(seen.ring, seen.ground) >= 3, qPrintable(describe(seen)));
        }
    }
};

QTEST_MAIN(ContrastTest)
#include "contrast_test.moc"
