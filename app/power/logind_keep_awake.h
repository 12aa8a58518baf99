#pragma once

#include "core/keep_awake.h"

#include <QDBusUnixFileDescriptor>
#include <QString>

#include <functional>

namespace mezamerun::power {

// Asks systemd-logind on the system bus for a "sleep:idle" block inhibitor
// while an alarm is armed, and keeps the file descriptor it hands out: the
// block lasts until that descriptor is closed, at disarming or when the
// program ends. The bus is reached only once an alarm is armed, never at
// start-up. Where there is no system bus or logind refuses, the alarm works
// as before and says so once.
class LogindKeepAwake : public core::KeepAwake {
public:
    using Report = std::function<void(const QString&)>;

    explicit LogindKeepAwake(Report report = reportOnStandardError());
    void setArmed(bool armed) override;

    bool holdsInhibitor() const { return inhibitor_.isValid(); }
    static Report reportOnStandardError();

private:
    void takeInhibitor();

    Report report_;
    bool armed_ = false;
    bool reported_ = false;
    QDBusUnixFileDescriptor inhibitor_;
};

} // namespace mezamerun::power
