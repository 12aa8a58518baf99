#pragma once

#include "core/local_date_time.h"

#include <QFont>
#include <QString>

namespace mezamerun::ui {

// The time of day in the locale's long format (hours, minutes and seconds,
// no time zone), or in the plain H:mm:ss form when that would not fit `width`.
QString longTimeText(const core::LocalDateTime& time, const QFont& font, int width);

// A QLocale time format without its time zone ("t" and the spaces around it).
QString withoutTimeZone(const QString& format);

} // namespace mezamerun::ui
