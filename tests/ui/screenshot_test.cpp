#include "harness.h"

#include "fonts.h"
#include "toolkit_japanese.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTest>
#include <QXmlStreamReader>

using namespace mezamerun;
using test::Harness;

// The software centre shows the main window from a picture kept in the
// repository. This test takes that picture the way a user first sees the
// window, and fails when the kept one no longer shows it. To take it anew:
//   MEZAMERUN_REMAKE_SCREENSHOT=1 ctest --test-dir <build> -R screenshot_ui_test
namespace {

const QString kKeptScreenshot = QStringLiteral(MEZAMERUN_SCREENSHOT);
const QString kMetainfo = QStringLiteral(MEZAMERUN_METAINFO);

QImage mainWindowAtStart()
{
    Harness h;
    if (!QTest::qWaitForWindowExposed(h.program.OpeningTitle))
        return {};
    return h.program.OpeningTitle->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

struct ListedScreenshot {
    QString address;
    QSize size;
};

ListedScreenshot listedScreenshot()
{
    QFile file(kMetainfo);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QXmlStreamReader xml(&file);
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("image")) {
            const auto attributes = xml.attributes();
            const QSize size(attributes.value(QLatin1String("width")).toInt(),
                             attributes.value(QLatin1String("height")).toInt());
            return {xml.readElementText().trimmed(), size};
        }
    }
    return {};
}

} // namespace

class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        ui::keepLargeBoldText();
        // As main() starts the program: the windows keep their own fonts.
        ui::makeToolkitJapanese(*qApp);
    }

    void theKeptScreenshotShowsTheMainWindowAsItOpens()
    {
        const QImage shot = mainWindowAtStart();
        QVERIFY(!shot.isNull());
        if (qEnvironmentVariableIsSet("MEZAMERUN_REMAKE_SCREENSHOT")) {
            QVERIFY(shot.save(kKeptScreenshot, "PNG"));
            QSKIP("screenshot taken anew; compare it with the window before committing it");
        }
        const QImage kept = QImage(kKeptScreenshot).convertToFormat(QImage::Format_RGB32);
        QVERIFY2(!kept.isNull(), qPrintable(kKeptScreenshot + QStringLiteral(" cannot be read")));
        if (kept != shot) {
            const QString seen = QDir::temp().filePath(QStringLiteral("main-window-now.png"));
            shot.save(seen, "PNG");
            QFAIL(qPrintable(QStringLiteral("the main window no longer looks like %1; it looks like %2 now. "
                                            "Take the screenshot anew with MEZAMERUN_REMAKE_SCREENSHOT=1.")
                                 .arg(kKeptScreenshot, seen)));
        }
    }

    void theSoftwareCentreIsToldTheKeptScreenshotsAddressAndSize()
    {
        const ListedScreenshot listed = listedScreenshot();
        QVERIFY2(listed.address.endsWith(QStringLiteral("/packaging/screenshots/main-window.png")),
                 qPrintable(listed.address));
        QCOMPARE(listed.size, QImage(kKeptScreenshot).size());
    }
};

QTEST_MAIN(ScreenshotTest)
#include "screenshot_test.moc"
