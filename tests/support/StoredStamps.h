#pragma once

#include "appserver/Stamps.h"

#include <QString>
#include <QVariant>

// A stamp column's value as the tests compare it: its ISO text ("2024-03-01T10:42:07"), empty
// for NULL.
inline QString isoOf(const QVariant &stored)
{
    return stored.isNull() ? QString()
                           : appserver::wallClock(stored.toLongLong()).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
}

// A NULL for a stamp column.
inline QVariant noStamp()
{
    return QVariant(QMetaType::fromType<qlonglong>());
}
