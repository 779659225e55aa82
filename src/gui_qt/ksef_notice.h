#pragma once
// Shows what a KSeF workflow returned, through the one modal seam.
#include "gui_qt/utils/prompts.h"
#include "ksef/client.h"
#include "ksef/flow_notice.h"

namespace tarvalo::gui {

inline void show_notice(QWidget *parent, const ksef::FlowNotice &n) {
    switch (n.box) {
    case ksef::FlowNotice::Box::Information: prompts().information(parent, n.title, n.text); break;
    case ksef::FlowNotice::Box::Warning: prompts().warning(parent, n.title, n.text); break;
    case ksef::FlowNotice::Box::Critical: prompts().critical(parent, n.title, n.text); break;
    }
}

// The client options of the screens' KSeF work (tests shorten the waits).
ksef::KsefClientOptions &gui_ksef_options();

}  // namespace tarvalo::gui
