#include "harness.h"

#include "fonts.h"
#include "notice_window.h"

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iterator>

using namespace mezamerun;
using test::Harness;

// Run with QT_SCALE_FACTOR=2: every window has two device pixels to a pixel,
// as on a screen of double density.
namespace {

constexpr QRgb kBlack = 0xFF000000;
constexpr QRgb kCatTeal = 0xFF004040;

using PartOfPicture = std::function<bool(QRgb)>;

// Where the pixels of the picture are.
QRect extent(const QImage& image, const PartOfPicture& ofThePicture)
{
    QRect found;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (ofThePicture(image.pixel(x, y)))
                found |= QRect(x, y, 1, 1);
    return found;
}

// What tells a picture drawn at two device pixels to a pixel from one drawn
// at one and enlarged, within an area of the screen's picture.
struct Detail {
    // 2 x 2 blocks, counted from the area's corner, that show the picture in
    // more than one colour. A doubled picture has none: each of its pixels
    // became such a block.
    int mixedBlocks = 0;
    // Neighbouring pixels a step of at least 3/4 of the area's lightness
    // range apart. A picture smoothed up to twice its size has none: an edge
    // of its pixels is spread over two device pixels, at most half the range
    // in each step.
    int sharpSteps = 0;

    QString text() const { return QStringLiteral("%1 mixed blocks, %2 sharp steps").arg(mixedBlocks).arg(sharpSteps); }
};

Detail detailOf(const QImage& image, const QRect& area, const PartOfPicture& ofThePicture)
{
    Detail seen;
    for (int y = area.top(); y + 1 <= area.bottom(); y += 2) {
        for (int x = area.left(); x + 1 <= area.right(); x += 2) {
            const QRgb block[] = {image.pixel(x, y), image.pixel(x + 1, y), image.pixel(x, y + 1),
                                  image.pixel(x + 1, y + 1)};
            const bool shown = std::any_of(std::begin(block), std::end(block), ofThePicture);
            const bool uniform = std::all_of(std::begin(block), std::end(block), [&](QRgb c) { return c == block[0]; });
            seen.mixedBlocks += shown && !uniform ? 1 : 0;
        }
    }
    int darkest = 255;
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            darkest = std::min(darkest, qGray(image.pixel(x, y)));
            lightest = std::max(lightest, qGray(image.pixel(x, y)));
        }
    }
    const int sharp = (lightest - darkest) * 3 / 4;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int here = qGray(image.pixel(x, y));
            if (x < area.right() && std::abs(here - qGray(image.pixel(x + 1, y))) >= sharp)
                ++seen.sharpSteps;
            if (y < area.bottom() && std::abs(here - qGray(image.pixel(x, y + 1))) >= sharp)
                ++seen.sharpSteps;
        }
    }
    return seen;
}

QWidget* theNoticesSign()
{
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->objectName() != QStringLiteral("NoticeBox") || !window->isVisible())
            continue;
        for (QWidget* part : window->findChildren<QWidget*>())
            if (part->accessibleName() == QStringLiteral("警告"))
                return part;
    }
    return nullptr;
}

} // namespace

class DoubleDensityTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        QCOMPARE(qApp->devicePixelRatio(), 2.0);
    }

    void theNoticesWarningSignIsDrawnAtTheScreensDensity()
    {
        Harness h;
        ui::NoticeWindows notices;
        notices.tell(core::Trouble::NoSound);
        QWidget* sign = theNoticesSign();
        QVERIFY(sign);
        QVERIFY(QTest::qWaitForWindowExposed(sign->window()));

        const QPixmap shown = sign->grab();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        QCOMPARE(shown.deviceIndependentSize(), QSizeF(32, 32)); // as large as it always was
        const QImage image = shown.toImage().convertToFormat(QImage::Format_RGB32);
        const QRgb ground = image.pixel(0, image.height() - 1);
        const auto ofTheSign = [ground](QRgb c) { return c != ground; };
        const QRect drawn = extent(image, ofTheSign);
        QVERIFY2(drawn.width() >= image.width() / 2, "the sign is hardly drawn");
        const Detail seen = detailOf(image, image.rect(), ofTheSign);
        QVERIFY2(seen.mixedBlocks >= 16 && seen.sharpSteps >= 16, qPrintable(seen.text()));
    }

    void theAboutPictureIsDrawnAtTheScreensDensity()
    {
        Harness h;
        h.program.OpeningTitle->Auther->trigger();
        QPushButton* button = h.program.Aboutme->BBtnPompo;
        QVERIFY(QTest::qWaitForWindowExposed(button->window()));
        QCOMPARE(button->iconSize(), QSize(90, 90));

        const QPixmap shown = button->grab();
        QCOMPARE(shown.devicePixelRatio(), 2.0);
        const QImage image = shown.toImage().convertToFormat(QImage::Format_RGB32);
        const auto ofTheCat = [](QRgb c) { return c == kBlack || c == kCatTeal; };
        const QRect cat = extent(image, ofTheCat);
        // The cat's face as laid out: its lines span most of 90 pixels, here 180.
        QVERIFY2(cat.width() > 150 && cat.height() > 140,
                 qPrintable(QStringLiteral("the cat spans %1 x %2").arg(cat.width()).arg(cat.height())));
        const Detail seen = detailOf(image, cat, ofTheCat);
        QVERIFY2(seen.mixedBlocks >= 16 && seen.sharpSteps >= 16, qPrintable(seen.text()));
    }
};

QTEST_MAIN(DoubleDensityTest)
#include "double_density_test.moc"
