#include "toolkit_japanese.h"

#include "fonts.h"

#include <QDir>
#include <QLibraryInfo>
#include <QTranslator>

#include <cstdio>

namespace mezamerun::ui {
namespace {

const QString kTranslatorName = QStringLiteral("ToolkitJapanese");

// Where Qt's Japanese texts lie: beside the program on Windows, where the
// program is shipped with its own copy; else where Qt keeps its translations.
QStringList translationFolders()
{
    QStringList folders;
#ifdef _WIN32
    folders << QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("translations"));
#endif
    folders << QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    return folders;
}

void loadToolkitTexts(QApplication& application)
{
    auto* translator = new QTranslator(&application);
    translator->setObjectName(kTranslatorName);
    for (const QString& folder : translationFolders()) {
        if (translator->load(QStringLiteral("qtbase_ja"), folder)) {
            QCoreApplication::installTranslator(translator);
            return;
        }
    }
    std::fputs("qtbase_ja.qm が見つかりません。メニューやボタンの一部が英語で表示されます"
               " (qt6-translations-l10n をインストールしてください)。\n", stderr);
}

void useJapaneseFace()
{
    QFont font = QApplication::font();
    font.setFamily(japaneseUiFamily());
    QApplication::setFont(font);
}

} // namespace

void makeToolkitJapanese(QApplication& application)
{
    if (application.findChild<QTranslator*>(kTranslatorName, Qt::FindDirectChildrenOnly))
        return;
    loadToolkitTexts(application);
    useJapaneseFace();
}

} // namespace mezamerun::ui
