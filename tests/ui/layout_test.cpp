#include "harness.h"

#include "apply_effects.h"

#include "fonts.h"
#include "toolkit_japanese.h"
#include "time_text.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QFontInfo>
#include <QImage>
#include <QPainter>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

using namespace mezamerun;
using test::Harness;

namespace {

QColor background(const QWidget* w) { return w->palette().color(w->backgroundRole()); }
QColor foreground(const QWidget* w) { return w->palette().color(w->foregroundRole()); }

} // namespace

class LayoutTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        // As main() starts the program: the windows keep their own fonts.
        ui::makeToolkitJapanese(*qApp);
    }

    void theWindowsJapaneseFacesMapToTheirCounterparts_data()
    {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("family");
        QTest::newRow("ＭＳ ゴシック") << ui::kMsGothic << "IPAGothic";
        QTest::newRow("ＭＳ Ｐゴシック") << ui::kMsPGothic << "IPAPGothic";
        QTest::newRow("ＭＳ 明朝") << ui::kMsMincho << "IPAMincho";
        QTest::newRow("ＭＳ Ｐ明朝") << ui::kMsPMincho << "IPAPMincho";
        QTest::newRow("MS Sans Serif") << ui::kMsSansSerif << "Liberation Sans";
        QTest::newRow("Times New Roman") << ui::kTimesNewRoman << "Liberation Serif";
    }

    void theWindowsJapaneseFacesMapToTheirCounterparts()
    {
        QFETCH(QString, face);
        QFETCH(QString, family);
        QCOMPARE(QFontInfo(ui::layoutFont(face, 16)).family(), family);
    }

    void everyTextFitsItsControl()
    {
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        ui::TAlarm* dialog = h.program.Alarm;
        const QWidget* controls[] = {main->Label1, main->BtnSettei, main->BtnHelp, main->BtnYame,
                                     main->Button1, main->BtnKidou, dialog->Label1, dialog->Label2,
                                     dialog->BtnSettei, dialog->BBtnYame};
        for (const QWidget* control : controls) {
            QString text;
            if (auto* label = qobject_cast<const QLabel*>(control))
                text = label->text();
            else
                text = qobject_cast<const QAbstractButton*>(control)->text();
            const int needed = QFontMetrics(control->font()).horizontalAdvance(text);
            QVERIFY2(needed <= control->width(), qPrintable(QStringLiteral("%1 needs %2 px of %3").arg(text).arg(needed).arg(control->width())));
        }
        for (const QLineEdit* edit : {main->Edit1, main->Edit2})
            QVERIFY(QFontMetrics(edit->font()).horizontalAdvance(edit->text()) <= edit->width());
    }

    // Qt would drop synthetic bold above 64 px; the program keeps it.
    void largeBoldTextStaysBold()
    {
        const auto inkOf = [](const QFont& font) {
            QImage image(600, 120, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter painter(&image);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("メザメルン!"));
            painter.end();
            int ink = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    ink += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
            return ink;
        };
        const int bold = inkOf(ui::layoutFont(ui::kMsPGothic, 93, ui::FontStyle::Bold));
        const int regular = inkOf(ui::layoutFont(ui::kMsPGothic, 93));
        QVERIFY2(bold > regular * 11 / 10, qPrintable(QStringLiteral("bold %1, regular %2").arg(bold).arg(regular)));
    }

    void theMainWindowLooksAsLaidOut()
    {
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        QCOMPARE(background(main), QColor(0, 128, 128));
        QCOMPARE(foreground(main->Label1), QColor(255, 0, 0));
        QCOMPARE(background(main->Label1), QColor(0, 0, 0));
        QCOMPARE(main->Label1->geometry(), QRect(14, 8, 523, 93));
        QCOMPARE(main->Label1->font().pixelSize(), 93);
        QVERIFY(main->Label1->font().bold());
        QCOMPARE(main->Edit1->palette().color(QPalette::Text), QColor(0, 255, 0));
        QCOMPARE(main->Edit1->palette().color(QPalette::Base), QColor(128, 0, 128));
        QCOMPARE(main->Edit2->palette().color(QPalette::Base), QColor(0, 0, 128));
        QVERIFY(main->Edit1->isReadOnly() && main->Edit2->isReadOnly());
        QCOMPARE(main->BtnKidou->geometry(), QRect(16, 248, 305, 81));
        QCOMPARE(main->RadioMode->title(), QStringLiteral("起きる方法"));
        QVERIFY(!(main->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(main->windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(main->minimumSize(), main->maximumSize());

        const QStringList bar{"アラーム時間設定(&S)", "ヘルプ(&H)", "終了(&X)"};
        QStringList seen;
        for (QAction* item : main->MainMenu1->actions())
            seen << item->text();
        QCOMPARE(seen, bar);
        QStringList popup;
        for (QAction* item : main->PopupMenu1->actions())
            popup << item->text();
        QCOMPARE(popup, (QStringList{"アラーム時間設定", "ヘルプ", "バージョン情報", "終了"}));
    }

    // Tab walks each window's controls in the order of its layout table and
    // comes round to the first again; of a radio group only the checked item
    // takes part.
    void tabWalksEachWindowInItsLayoutOrder_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("checkedItem"); // RadioMode's item, or the dialog's AM (0) / PM (1)
        QTest::newRow("main window") << "main" << 1;
        QTest::newRow("main window, sound only chosen") << "main" << 0;
        QTest::newRow("alarm time dialog, AM") << "dialog" << 0;
        QTest::newRow("alarm time dialog, PM") << "dialog" << 1;
        QTest::newRow("challenge window") << "challenge" << 1;
    }

    void tabWalksEachWindowInItsLayoutOrder()
    {
        QFETCH(QString, window);
        QFETCH(int, checkedItem);
        Harness h;
        ui::TOpeningTitle* main = h.program.OpeningTitle;
        ui::TAlarm* dialog = h.program.Alarm;
        ui::TGetGame* challenge = h.program.GetGame;
        QWidget* shown = nullptr;
        QList<QWidget*> chain;
        if (window == "main") {
            main->RadioModeItems->button(checkedItem)->setChecked(true);
            shown = main;
            chain = {main->BtnSettei, main->RadioModeItems->button(checkedItem), main->BtnKidou, main->Button1,
                     main->BtnYame, main->BtnHelp, main->Edit1, main->Edit2};
        } else if (window == "dialog") {
            QRadioButton* halfDay = checkedItem == 0 ? dialog->RadioButton1 : dialog->RadioButton2;
            halfDay->setChecked(true);
            shown = dialog;
            chain = {dialog->BtnSettei, dialog->CBox1, dialog->CBox2, halfDay, dialog->BBtnYame};
        } else {
            shown = challenge;
            chain = {challenge->Write1, challenge->Button1};
        }
        ui::showWindow(shown);
        QVERIFY(QTest::qWaitForWindowActive(shown));
        chain.front()->setFocus();
        QStringList walked;
        for (qsizetype step = 1; step <= chain.size(); ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            const qsizetype at = chain.indexOf(QApplication::focusWidget());
            walked << (at < 0 ? QString::fromLatin1(QApplication::focusWidget()->metaObject()->className())
                              : QString::number(at));
        }
        QStringList expected;
        for (qsizetype step = 1; step <= chain.size(); ++step)
            expected << QString::number(step % chain.size());
        QCOMPARE(walked, expected);
    }

    // The arrow keys move the choice inside a radio group, and Tab then
    // leaves the group from the new choice.
    void arrowsMoveTheChoiceAndTabFollowsIt()
    {
        Harness h;
        ui::TAlarm* dialog = h.program.Alarm;
        ui::showWindow(dialog);
        QVERIFY(QTest::qWaitForWindowActive(dialog));
        dialog->RadioButton1->setFocus();
        QTest::keyClick(dialog->RadioButton1, Qt::Key_Down);
        QVERIFY(dialog->RadioButton2->isChecked());
        QCOMPARE(QApplication::focusWidget(), dialog->RadioButton2);
        QTest::keyClick(dialog->RadioButton2, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), dialog->BBtnYame);
        QTest::keyClick(dialog->BBtnYame, Qt::Key_Backtab);
        QCOMPARE(QApplication::focusWidget(), dialog->RadioButton2);
    }

    void theDialogLooksAsLaidOut()
    {
        Harness h;
        ui::TAlarm* dialog = h.program.Alarm;
        QCOMPARE(dialog->windowTitle(), QStringLiteral("アラーム設定 "));
        QCOMPARE(dialog->size(), QSize(383, 185));
        QCOMPARE(background(dialog), QColor(128, 0, 0));
        QCOMPARE(dialog->CBox1->count(), 12);
        QCOMPARE(dialog->CBox1->itemText(0), QStringLiteral("01"));
        QCOMPARE(dialog->CBox2->count(), 60);
        QCOMPARE(dialog->CBox2->itemText(59), QStringLiteral("59"));
        QCOMPARE(dialog->RadioButton1->text(), QStringLiteral("AM "));
        QVERIFY(dialog->RadioButton1->isChecked() && !dialog->RadioButton2->isChecked());
        QCOMPARE(foreground(dialog->Panel1), QColor(255, 255, 0));
        QCOMPARE(background(dialog->Panel1), QColor(0, 0, 0));
        QVERIFY(!dialog->BtnSettei->isDefault() && !dialog->BtnSettei->autoDefault());
    }

    void theTimeZoneIsLeftOutOfTheLongTimeFormat_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("kept");
        QTest::newRow("after") << "HH:mm:ss t" << "HH:mm:ss";
        QTest::newRow("long name") << "h:mm:ss AP tttt" << "h:mm:ss AP";
        QTest::newRow("before") << "t HH:mm:ss" << "HH:mm:ss";
        QTest::newRow("between") << "HH:mm t ss" << "HH:mmss";
        QTest::newRow("Japanese") << "H時mm分ss秒 t" << "H時mm分ss秒";
        QTest::newRow("none") << "HH:mm:ss" << "HH:mm:ss";
    }

    void theTimeZoneIsLeftOutOfTheLongTimeFormat()
    {
        QFETCH(QString, format);
        QFETCH(QString, kept);
        QCOMPARE(ui::withoutTimeZone(format), kept);
    }

    void theTimeFitsThePanelInEveryLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        for (const char* name : {"C", "ja_JP", "en_US", "de_DE", "zh_CN", "fi_FI", "ar_EG"})
            QTest::newRow(name) << QLocale(QString::fromLatin1(name));
    }

    void theTimeFitsThePanelInEveryLocale()
    {
        QFETCH(QLocale, locale);
        QLocale::setDefault(locale);
        Harness h;
        QLabel* panel = h.program.Alarm->Panel1;
        h.tickAt(23, 59, 58, 0);
        const QString text = panel->text();
        QLocale::setDefault(QLocale::c());
        QVERIFY(!text.isEmpty());
        QVERIFY2(QFontMetrics(panel->font()).horizontalAdvance(text) <= panel->contentsRect().width(), qPrintable(text));
        QVERIFY2(text.contains(locale.toString(58)) && text.contains(locale.toString(59)), qPrintable(text));
    }
};

QTEST_MAIN(LayoutTest)
#include "layout_test.moc"
