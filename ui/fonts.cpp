#include "fonts.h"

#include <QHash>

namespace mezamerun::ui {

namespace {

// The family that draws a face here. Naming the installed counterpart at once,
// instead of the Windows face and a substitution, spares Qt a fontconfig search
// for fallbacks of a face that is not installed, for every style and script.
QString installedFamily(const QString& face)
{
#ifdef _WIN32
    return face;
#else
    static const QHash<QString, QString> counterparts{
        {kMsGothic, QStringLiteral("IPAGothic")},
        {kMsPGothic, QStringLiteral("IPAPGothic")},
        {kMsMincho, QStringLiteral("IPAMincho")},
        {kMsPMincho, QStringLiteral("IPAPMincho")},
        {kMsSansSerif, QStringLiteral("Liberation Sans")},
        {kTimesNewRoman, QStringLiteral("Liberation Serif")},
    };
    return counterparts.value(face, face);
#endif
}

} // namespace

void keepLargeBoldText()
{
    qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
}

QFont layoutFont(const QString& face, int pixelHeight, FontStyle style)
{
    QFont font(installedFamily(face));
    font.setPixelSize(pixelHeight);
    font.setBold(style != FontStyle::Regular);
    font.setUnderline(style == FontStyle::BoldUnderline);
    return font;
}

QString japaneseUiFamily()
{
    return installedFamily(kMsPGothic);
}

} // namespace mezamerun::ui
