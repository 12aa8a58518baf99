// What a screen reader finds in the windows: every control a user operates
// or reads has a name and the role it looks like, and the challenge window's
// input box carries the sentence to type.
#include "harness.h"
#include "user_actions.h"

#include "Plimo_U03.h"
#include "Plimo_U04.h"
#include "Plimo_U05.h"
#include "fonts.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>

using namespace mezamerun;
using test::Harness;

namespace {

QAccessible::Role roleFor(const QWidget* control)
{
    if (qobject_cast<const QRadioButton*>(control))
        return QAccessible::RadioButton;
    if (qobject_cast<const QAbstractButton*>(control))
        return QAccessible::Button;
    if (qobject_cast<const QComboBox*>(control))
        return QAccessible::ComboBox;
    return QAccessible::EditableText;
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        QAccessible::setActive(true);
    }

    void everyControlHasANameAndItsRole()
    {
        Harness h;
        const QList<QWidget*> windows{h.program.OpeningTitle, h.program.Alarm, h.program.Aboutme, h.program.GetGame,
                                      h.program.HelpForm};
        int checked = 0;
        for (QWidget* window : windows) {
            QList<QWidget*> controls;
            for (QWidget* child : window->findChildren<QWidget*>()) {
                const bool operated = qobject_cast<QAbstractButton*>(child) || qobject_cast<QComboBox*>(child) ||
                                      qobject_cast<QLineEdit*>(child) || qobject_cast<QPlainTextEdit*>(child);
                // The toolkit's own parts (the menu bar's overflow button) are
                // its; a combo box's edit, which has the focus, is ours.
                const bool toolkitPart = child->objectName().startsWith(QLatin1String("qt_"));
                if (operated && !toolkitPart)
                    controls << child;
            }
            for (QWidget* control : controls) {
                QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(control);
                QVERIFY(seen);
                const QString where = QStringLiteral("%1 in %2").arg(control->metaObject()->className(),
                                                                     window->metaObject()->className());
                QVERIFY2(!seen->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(where));
                QCOMPARE(seen->role(), roleFor(control));
                ++checked;
            }
        }
        // The main window's 5 buttons, 3 radio buttons and 2 displays, the
        // dialog's 2 boxes with their edits, 2 buttons and 2 radio buttons,
        // About's button, the challenge window's button and input box, and
        // Help's text: the walk found them all.
        QCOMPARE(checked, 22);
    }

    // Announced as a window when it opens, by its title: a plain top-level
    // widget would be a filler, which a screen reader passes over.
    void eachSecondaryWindowIsADialogNamedByItsTitle_data()
    {
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("title");
        QTest::newRow("alarm time dialog") << 0 << QStringLiteral("アラーム設定 ");
        QTest::newRow("About") << 1 << QStringLiteral("バージョン情報");
        QTest::newRow("challenge window") << 2 << QStringLiteral("おきて！");
        QTest::newRow("Help") << 3 << QStringLiteral("ヘルプ！メザメルン！");
    }

    void eachSecondaryWindowIsADialogNamedByItsTitle()
    {
        QFETCH(int, window);
        QFETCH(QString, title);
        Harness h;
        const QList<QWidget*> windows{h.program.Alarm, h.program.Aboutme, h.program.GetGame, h.program.HelpForm};
        QAccessibleInterface* seen = QAccessible::queryAccessibleInterface(windows[window]);
        QVERIFY(seen);
        QCOMPARE(seen->role(), QAccessible::Dialog);
        QCOMPARE(seen->text(QAccessible::Name), title);
    }

    void theChallengeInputCarriesTheSentenceToType()
    {
        Harness h;
        QTest::mouseClick(h.program.OpeningTitle->RadioModeItems->button(1), Qt::LeftButton);
        test::setTimeInDialog(h, QStringLiteral("07"), QStringLiteral("30"), false);
        QTest::mouseClick(h.program.OpeningTitle->BtnKidou, Qt::LeftButton);
        h.tickAt(7, 29, 59, 400);
        h.tickAt(7, 30, 0, 400);
        QVERIFY(QTest::qWaitForWindowActive(h.program.GetGame));
        const QString sentence = h.program.GetGame->Look1->text();
        QVERIFY(!sentence.isEmpty());
        QAccessibleInterface* input = QAccessible::queryAccessibleInterface(h.program.GetGame->Write1);
        QCOMPARE(input->text(QAccessible::Name), QStringLiteral("文章の入力欄"));
        QVERIFY(input->text(QAccessible::Description).endsWith(sentence));
    }
};

QTEST_MAIN(AccessibilityTest)
#include "accessibility_test.moc"
