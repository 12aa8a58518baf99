#include "fonts.h"

namespace mezamerun::ui {

void installFontSubstitutions()
{
    QFont::insertSubstitution(kMsGothic, QStringLiteral("IPAGothic"));
    QFont::insertSubstitution(kMsPGothic, QStringLiteral("IPAPGothic"));
    QFont::insertSubstitution(kMsMincho, QStringLiteral("IPAMincho"));
    QFont::insertSubstitution(kMsPMincho, QStringLiteral("IPAPMincho"));
    QFont::insertSubstitution(kMsSansSerif, QStringLiteral("Liberation Sans"));
    QFont::insertSubstitution(kTimesNewRoman, QStringLiteral("Liberation Serif"));
}

void keepLargeBoldText()
{
    qputenv("QT_NO_SYNTHESIZED_BOLD_LIMIT", "1");
}

QFont layoutFont(const QString& family, int pixelHeight, FontStyle style)
{
    QFont font(family);
    font.setPixelSize(pixelHeight);
    font.setBold(style != FontStyle::Regular);
    font.setUnderline(style == FontStyle::BoldUnderline);
    return font;
}

} // namespace mezamerun::ui
