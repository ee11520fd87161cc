/*
 * Points TZ at the system's zone file, unless TZ is set or the file missing.
 */
#include "platform/dataset/LocalTime.h"

#include <QFile>
#include <QtGlobal>
#include <ctime>

namespace ds {

void cacheLocalTimeZone()
{
    if (qEnvironmentVariableIsSet("TZ") || !QFile::exists(QStringLiteral("/etc/localtime")))
        return;
    qputenv("TZ", ":/etc/localtime");
    tzset();
}

} // namespace ds
