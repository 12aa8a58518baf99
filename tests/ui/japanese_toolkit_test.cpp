#include "harness.h"

#include "error_box.h"
#include "fonts.h"
#include "notice_window.h"
#include "toolkit_japanese.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>

using namespace mezamerun;
using test::Harness;

// The toolkit's own parts of the program, as a user of any locale meets
// them: the edit menu of an input box, the notice window and the error box.
// The test runs once under a Japanese locale and once under C (see
// CMakeLists.txt), with a Chinese font installed beside the Japanese ones.
namespace {

// A kanji whose Chinese and Japanese forms differ.
const QString kKanji = QStringLiteral("直");

// The family of the font that draws `text` in `font`, after any fallback.
QString familyDrawing(const QFont& font, const QString& text = kKanji)
{
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return runs.isEmpty() ? QString() : runs.first().rawFont().familyName();
}

// A menu item's words, without its shortcut key and its underlined letter.
QString wordsOf(const QAction* action)
{
    QString text = action->text().section(QLatin1Char('\t'), 0, 0);
    text.remove(QRegularExpression(QStringLiteral("\\(&.\\)")));
    return text.remove(QLatin1Char('&')).trimmed();
}

// Right-clicks the input box of the hour in the alarm time window, as a user
// does; returns the edit menu that opens.
QMenu* openEditMenu(Harness& h)
{
    QTest::mouseClick(h.program.OpeningTitle->BtnSettei, Qt::LeftButton);
    QLineEdit* edit = h.program.Alarm->CBox1->lineEdit();
    if (!edit || !QTest::qWaitForWindowExposed(h.program.Alarm))
        return nullptr;
    QWidget* window = edit->window();
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, edit->mapTo(window, edit->rect().center()));
    if (!QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }))
        return nullptr;
    return qobject_cast<QMenu*>(QApplication::activePopupWidget());
}

} // namespace

class JapaneseToolkitTest : public QObject {
    Q_OBJECT

    QString japanese_;

private slots:
    void initTestCase()
    {
        ui::makeToolkitJapanese(*qApp);
        japanese_ = familyDrawing(ui::layoutFont(ui::kMsPGothic, 12));
        QVERIFY2(!japanese_.isEmpty(), "the program's Japanese face draws no kanji: install fonts-ipafont-gothic");
        // The fixture: a font that names no kanji of its own gets another
        // font's, and that is not the Japanese one.
        const QString fallback = familyDrawing(QFont(QStringLiteral("Liberation Sans")));
        QVERIFY2(fallback != japanese_,
                 qPrintable(QStringLiteral("kanji fall back to %1, the Japanese face; the test needs a Chinese "
                                           "font that wins the fallback: install fonts-wqy-zenhei")
                                .arg(fallback)));
    }

    void theEditMenuOfAnInputBoxSpeaksJapanese()
    {
        Harness h;
        QMenu* menu = openEditMenu(h);
        QVERIFY(menu);
        QStringList items;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator())
                items << wordsOf(action);
        }
        menu->close();
        const QStringList japanese{QStringLiteral("元に戻す"), QStringLiteral("やり直す"),
                                   QStringLiteral("切り取り"), QStringLiteral("コピー"),
                                   QStringLiteral("貼り付け"), QStringLiteral("削除"),
                                   QStringLiteral("すべてを選択")};
        QCOMPARE(items, japanese);
    }

    void theEditMenuDrawsKanjiInTheJapaneseFace()
    {
        Harness h;
        QMenu* menu = openEditMenu(h);
        QVERIFY(menu);
        const QFont font = menu->font();
        menu->close();
        QCOMPARE(familyDrawing(font), japanese_);
    }

    void theNoticeDrawsKanjiInTheJapaneseFace()
    {
        Harness h;
        ui::NoticeWindows notices;
        notices.tell(core::Trouble::NoWakeTimer);
        QWidget* notice = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->objectName() == QStringLiteral("NoticeBox") && window->isVisible())
                notice = window;
        }
        QVERIFY(notice);
        const QList<QLabel*> labels = notice->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        for (const QLabel* label : labels)
            QCOMPARE(familyDrawing(label->font()), japanese_);
        for (const QPushButton* button : notice->findChildren<QPushButton*>())
            QCOMPARE(familyDrawing(button->font()), japanese_);
    }

    void theErrorBoxDrawsKanjiInTheJapaneseFace()
    {
        Harness h;
        QStringList families;
        QTimer::singleShot(0, [&families] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (const QLabel* label : box->findChildren<QLabel*>())
                families << familyDrawing(label->font());
            families << familyDrawing(box->button(QMessageBox::Ok)->font());
            box->button(QMessageBox::Ok)->click();
        });
        ui::showErrorBox(h.program.OpeningTitle, "Mezamerun.iniに書き込めません");
        QVERIFY(!families.isEmpty());
        for (const QString& family : families)
            QCOMPARE(family, japanese_);
    }
};

QTEST_MAIN(JapaneseToolkitTest)
#include "japanese_toolkit_test.moc"
