#pragma once

class QString;

namespace host {

// What a crash report tells of the moments before it: the last screen opened and the last server
// call. Kept in fixed buffers, so that a signal handler reads them without allocating.
enum class CrashNote { Screen, ServerCall };

// Keeps `text` (cut to a buffer's length, in UTF-8) as the latest note of its kind. From the
// user-interface thread.
void noteForCrash(CrashNote note, const QString &text);

// The latest note of a kind, "-" when none was kept; async-signal-safe.
const char *crashNote(CrashNote note);

} // namespace host
