#pragma once

#include <QFont>
#include <QString>

namespace mezamerun::ui {

// Qt stops synthesising bold above 64 px, and the IPA fonts have no bold
// face: the title's 93 px bold would render regular. Call before any text is drawn.
void keepLargeBoldText();

enum class FontStyle { Regular, Bold, BoldUnderline };

// A font of the given character height in pixels (internal leading excluded).
// The Japanese Windows faces the windows are laid out for are drawn, away from
// Windows, by their metric-compatible counterparts (IPA fonts, Liberation) so texts fit.
QFont layoutFont(const QString& face, int pixelHeight, FontStyle style = FontStyle::Regular);

// The family of the Japanese face that the toolkit's own menus and boxes
// are drawn in: the proportional gothic that the program's windows use.
QString japaneseUiFamily();

inline const QString kMsGothic = QStringLiteral("ＭＳ ゴシック");
inline const QString kMsPGothic = QStringLiteral("ＭＳ Ｐゴシック");
inline const QString kMsMincho = QStringLiteral("ＭＳ 明朝");
inline const QString kMsPMincho = QStringLiteral("ＭＳ Ｐ明朝");
inline const QString kMsSansSerif = QStringLiteral("MS Sans Serif");
inline const QString kTimesNewRoman = QStringLiteral("Times New Roman");

} // namespace mezamerun::ui
