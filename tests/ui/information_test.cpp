/*
 * Tests the help text and the two information windows. The pure text tests read ui::helpText()
 * directly and check its headings, its line count, each line's width in CP932 bytes and its
 * indents, and the settings path named for the platform. The window tests each build a fresh
 * Harness, which starts the whole program with a temporary settings directory and a counting
 * profile, then reach the help and about windows through the program's members. The last test
 * checks the bundled bitmap's header bytes and colours, then the transparency of the button icon
 * built from it.
 */
#include "harness.h"

#include "Plimo_U03.h"
#include "Plimo_U05.h"
#include "apply_effects.h"
#include "fonts.h"
#include "help_text.h"
#include "support/cp932.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

using namespace mezamerun;
using test::Harness;

namespace {

// Splits on '\n' only, so a trailing newline would add an empty last line, and that line would
// count toward the 61 checked below.
QStringList helpLines()
{
    return QString::fromStdString(ui::helpText()).split(QLatin1Char('\n'));
}

// Lines opening with either mark are headings; the indent rule below skips them.
bool isHeading(const QString& line)
{
    return line.startsWith(QStringLiteral("●")) || line.startsWith(QStringLiteral("★"));
}

// Reads `size` bytes starting at `at` as an unsigned little-endian number, folding from the last
// byte down: bytes 5A 00 00 00 give 90. The cast to uint8_t keeps bytes above 0x7F from going
// negative. The caller must keep at + size within the array.
std::uint32_t littleEndian(const QByteArray& bytes, int at, int size)
{
    std::uint32_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value * 256 + static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

} // namespace

class InformationTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
    }

    void theUsageTextHasItsSectionsInOrder()
    {
        const QStringList lines = helpLines();
        QCOMPARE(lines.size(), 61);
        QStringList headings;
        for (const QString& line : lines) {
            if (isHeading(line))
                headings << line;
        }
        QCOMPARE(headings.size(), 13);
        const QStringList fixed{"●アラームをセットする●", "★注意その①★", "●アラームを止める●", "★注意その②★",
                                "●スヌーズ機能●", "●「アラーム解除」ボタン", "●プログラムの終了●",
                                "●おまけのポップアップ●", "●アンインストール●", "●アラームストップ用の文章について●"};
        // The first ten headings are fixed in order. Of the three that follow, only the last is
        // pinned.
        QCOMPARE(headings.mid(0, 10), fixed);
        QCOMPARE(headings.last(), QStringLiteral("●最後に●"));
        // The separator is as wide as the line limit. indexOf gives -1 when it is missing, which
        // fails the first check.
        const qsizetype separator = lines.indexOf(QString(67, QLatin1Char('=')));
        QVERIFY(separator > lines.indexOf(fixed[7]));
        QVERIFY(separator < lines.indexOf(fixed[8]));
    }

    void everyLineFitsAndIsIndentedAsABodyLine()
    {
        for (const QString& line : helpLines()) {
            // Width is counted in CP932 bytes, so a full-width character takes two of the 67. A
            // line with no encoding fails here.
            const auto sjis = test::toCp932(line.toStdString());
            QVERIFY2(sjis, qPrintable(line));
            QVERIFY2(sjis->size() <= 67, qPrintable(QStringLiteral("%1 bytes: %2").arg(sjis->size()).arg(line)));
            if (line.isEmpty() || isHeading(line) || line.startsWith(QLatin1Char('=')))
                continue;
            // Body lines start with three spaces, or with one or two when the line opens with a
            // bracket.
            const qsizetype indent = line.indexOf(QRegularExpression(QStringLiteral("[^ ]")));
            const bool bracketed = line.at(indent) == QChar(u'「');
            QVERIFY2(bracketed ? indent == 1 || indent == 2 : indent == 3, qPrintable(line));
            QVERIFY2(!line.endsWith(QLatin1Char(' ')), qPrintable(line));
        }
    }

    void theUninstallSectionNamesWhereTheSettingsFileIs()
    {
        const QString text = QString::fromStdString(ui::helpText());
#ifdef _WIN32
        QVERIFY(text.contains(QStringLiteral("%APPDATA%\\Mezamerun.ini")));
        QVERIFY(text.contains(QStringLiteral("C:\\Users\\<名前>\\AppData\\Roaming\\Mezamerun.ini")));
        // The earlier place, named so that an uninstall leaves nothing behind.
        QVERIFY(text.contains(QStringLiteral("Windows フォルダーに以前の Mezamerun.ini")));
#else
        QVERIFY(text.contains(QStringLiteral("~/.config/Mezamerun.ini")));
        QVERIFY(text.contains(QStringLiteral("$XDG_CONFIG_HOME")));
#endif
    }

    void theMemoShowsEveryLineUnwrappedAndIsNeverSaved()
    {
        Harness h;
        h.program.OpeningTitle->HowToUse1->trigger();
        ui::THelpForm* help = h.program.HelpForm;
        QVERIFY(QTest::qWaitForWindowExposed(help));
        QPlainTextEdit* memo = help->HelpMemo;
        QCOMPARE(help->windowTitle(), QStringLiteral("ヘルプ！メザメルン！"));
        // Geometry, colour and scroll policies are pinned. With no horizontal bar, the
        // one-line-per-block check below shows that no help line wraps at this width.
        QCOMPARE(memo->geometry(), QRect(0, 0, 561, 425));
        QCOMPARE(memo->palette().color(QPalette::Base), QColor(239, 238, 205));
        QCOMPARE(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!memo->isReadOnly());
        QCOMPARE(memo->document()->blockCount(), 61);
        for (QTextBlock block = memo->document()->begin(); block.isValid(); block = block.next())
            QVERIFY2(block.layout()->lineCount() <= 1, qPrintable(block.text()));

        // Typed text and the scroll position stay while the program runs.
        memo->verticalScrollBar()->setValue(10);
        // The cursor goes to the end first, so the typed word is what endsWith finds after the
        // window reopens.
        memo->moveCursor(QTextCursor::End);
        QTest::keyClicks(memo, "memo");
        // The window is closed and opened again through another control. The memo is the same
        // widget, so its text stays, and a write count of zero shows nothing went to the settings
        // file.
        help->close();
        h.program.OpeningTitle->BtnHelp->click();
        QVERIFY(help->isVisible());
        QVERIFY(memo->toPlainText().endsWith(QStringLiteral("memo")));
        QCOMPARE(h.profile.writes, 0);
    }

    void enterHidesTheAboutWindowAndEscapeDoesNot()
    {
        Harness h;
        h.program.OpeningTitle->Auther->trigger();
        ui::TAboutme* about = h.program.Aboutme;
        QVERIFY(QTest::qWaitForWindowActive(about));
        QCOMPARE(about->windowTitle(), QStringLiteral("バージョン情報"));
        QCOMPARE(about->Label2->text(), QStringLiteral("メザメルン！ver1.0"));
        QCOMPARE(about->Label1->text(), QStringLiteral("Winter,1996"));
        // Each label must lie wholly inside the window.
        for (const QLabel* label : {about->Label1, about->Label2, about->lblKon, about->Label3})
            QVERIFY2(about->rect().contains(label->geometry()), qPrintable(label->text()));
        // Escape leaves the window shown and Return hides it. The window is then reopened by the
        // second menu action and hidden by a click on the picture button.
        QTest::keyClick(about, Qt::Key_Escape);
        QVERIFY(about->isVisible());
        QTest::keyClick(about, Qt::Key_Return);
        QVERIFY(!about->isVisible());
        h.program.OpeningTitle->ABOUT1->trigger();
        QVERIFY(about->isVisible());
        QTest::mouseClick(about->BBtnPompo, Qt::LeftButton);
        QVERIFY(!about->isVisible());
    }

    void theButtonPictureIsA24BitCatWithATransparentGround()
    {
        QFile file(QStringLiteral(":/pompo.bmp"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bmp = file.readAll();
        // 54 header bytes plus 90 rows of 270 pixel bytes, each row padded to 272, gives 54 +
        // 24480 = 24534.
        QCOMPARE(bmp.size(), 24534);
        QCOMPARE(bmp.left(2), QByteArray("BM"));
        QCOMPARE(littleEndian(bmp, 10, 4), 54u);    // pixels right after the two headers
        QCOMPARE(littleEndian(bmp, 14, 4), 40u);    // information header
        QCOMPARE(littleEndian(bmp, 18, 4), 90u);    // width
        QCOMPARE(littleEndian(bmp, 22, 4), 90u);    // height, bottom-up
        QCOMPARE(littleEndian(bmp, 28, 2), 24u);    // bits a pixel
        QCOMPARE(littleEndian(bmp, 30, 4), 0u);     // uncompressed

        const QImage picture = QImage::fromData(bmp, "BMP");
        QSet<QRgb> colours;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                colours.insert(picture.pixel(x, y) & 0xFFFFFF);
        QCOMPARE(colours, (QSet<QRgb>{0xFFFFFF, 0x000000, 0x004040}));
        QCOMPARE(picture.pixel(0, 89) & 0xFFFFFF, 0xFFFFFFu);

        Harness h;
        const QPushButton* button = h.program.Aboutme->BBtnPompo;
        QCOMPARE(button->iconSize(), QSize(90, 90));
        // 6772 clear pixels plus 1024 + 304 opaque ones make 8100 = 90 x 90, so the icon has no
        // partly transparent pixels.
        const QImage shown = button->icon().pixmap(90, 90).toImage();
        int opaque = 0;
        int clear = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                (qAlpha(shown.pixel(x, y)) == 0 ? clear : opaque) += 1;
        QCOMPARE(qAlpha(shown.pixel(0, 89)), 0);
        QCOMPARE(clear, 6772);  // the white ground
        QCOMPARE(opaque, 1024 + 304);  // the black and teal lines
    }
};

// QTEST_MAIN supplies main(), which runs the private slots in order. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(InformationTest)
#include "information_test.moc"
