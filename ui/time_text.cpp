#include "time_text.h"

#include <QFontMetrics>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

namespace mezamerun::ui {

QString longTimeText(const core::LocalDateTime& time, const QFont& font, int width)
{
    const QTime t(time.hour, time.minute, time.second);
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    format.remove(QRegularExpression(QStringLiteral("\\s*t+\\s*")));
    const QString text = QLocale().toString(t, format.trimmed());
    if (!text.isEmpty() && QFontMetrics(font).horizontalAdvance(text) <= width)
        return text;
    return t.toString(QStringLiteral("H:mm:ss"));
}

} // namespace mezamerun::ui
