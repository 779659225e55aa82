#pragma once
// The desktop program's screens timed in this process, as a user sees them:
// from the action to the painted window (offscreen platform), each beside the
// same rows read through the SQLite C API.
#include <QString>

namespace bench {

struct ScreenOptions {
    QString db;              // a copy of the demo file; the screens may write to it
    int runs = 5;
    // Only log in and open every screen once, then print the resident memory
    // beside the bare window's peak (KiB).
    bool memory_only = false;
    long bare_window_kib = 0;
};

// Prints its figures; returns the process exit code.
int run_screens(const ScreenOptions &options);

}  // namespace bench
