#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

namespace host {
class TMessages;
}

namespace restrictions {

// What the restrictions screen is opened with: the menu of one branch service in one month, and
// whether the window is read-only. The approval screen sends the list
// ["CALCULA", branch, service, menu month, read-only].
struct RestrictionParameters {
    QString branch;
    QString service;
    QDate month; // the first day of the menu month
    bool readOnly = true;

    // The window that shows this menu: one per branch, service and month.
    QString key() const;

    // Reads and checks the list; throws HostError with the table's text naming the first fault
    // (no parameters at all, their count, a parameter of the wrong kind or out of range).
    static RestrictionParameters read(const QVariant &parameters, const host::TMessages &messages);
};

} // namespace restrictions
