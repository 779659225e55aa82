#pragma once
// Cold start of the desktop program to its painted login page, as a whole
// process, beside a bare Qt window started the same way (offscreen platform).
#include "workload.h"

namespace bench {

struct StartUpResult {
    long bare_window_kib = 0;  // the bare window's peak resident memory
};

// `dir` takes the program's data folders (each with a copy of the demo file).
StartUpResult start_up_figures(const Workload &w, const QString &dir, int runs);

}  // namespace bench
