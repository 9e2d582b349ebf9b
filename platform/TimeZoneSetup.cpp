/*
 * Sets TZ unless it is already set, even to nothing, or /etc/localtime is missing.
 */
#include "platform/TimeZoneSetup.h"

#include <QFileInfo>
#include <QtGlobal>

void TimeZoneSetup::pinSystemZone() {
    if (qEnvironmentVariableIsSet("TZ") || !QFileInfo::exists(QStringLiteral("/etc/localtime"))) {
        return;
    }
    qputenv("TZ", ":/etc/localtime");
}
