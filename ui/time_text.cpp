#include "time_text.h"

#include <QFontMetrics>
#include <QLocale>
#include <QTime>

namespace mezamerun::ui {

QString longTimeText(const core::LocalDateTime& time, const QFont& font, int width)
{
    const QTime t(time.hour, time.minute, time.second);
    const QString format = QLocale().timeFormat(QLocale::LongFormat);
    const QString text = QLocale().toString(t, withoutTimeZone(format).trimmed());
    if (!text.isEmpty() && QFontMetrics(font).horizontalAdvance(text) <= width)
        return text;
    return t.toString(QStringLiteral("H:mm:ss"));
}

// By hand rather than with a regular expression: this runs every second, and
// would load the regular expression library for this alone.
QString withoutTimeZone(const QString& format)
{
    QString kept;
    for (qsizetype at = 0; at < format.size();) {
        if (format[at] != u't') {
            kept += format[at++];
            continue;
        }
        while (!kept.isEmpty() && kept.back().isSpace())
            kept.chop(1);
        while (at < format.size() && (format[at] == u't' || format[at].isSpace()))
            ++at;
    }
    return kept;
}

} // namespace mezamerun::ui
