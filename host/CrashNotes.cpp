#include "host/CrashNotes.h"

#include <QByteArray>
#include <QString>
#include <atomic>
#include <cstring>

namespace host {

namespace {

// Two buffers a note: the new text goes to the one not shown, which is then shown, so that a
// handler interrupting a write reads the previous note whole.
struct Note {
    char text[2][160] = {{'-', '\0'}, {'-', '\0'}};
    std::atomic<int> shown = 0;
};

Note notes[2];

} // namespace

void noteForCrash(CrashNote note, const QString &text)
{
    Note &n = notes[int(note)];
    const int next = 1 - n.shown.load();
    QByteArray utf8 = text.toUtf8();
    if (utf8.size() >= int(sizeof n.text[0])) { // cut before a whole character
        int end = int(sizeof n.text[0]) - 1;
        while (end > 0 && (uchar(utf8[end]) & 0xC0) == 0x80)
            --end;
        utf8.truncate(end);
    }
    std::memcpy(n.text[next], utf8.constData(), size_t(utf8.size()));
    n.text[next][utf8.size()] = '\0';
    n.shown.store(next);
}

const char *crashNote(CrashNote note)
{
    const Note &n = notes[int(note)];
    return n.text[n.shown.load()];
}

} // namespace host
