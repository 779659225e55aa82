#include "gui_qt/utils/deferred_loads.h"

namespace tarvalo::gui {

namespace {
int g_depth = 0;  // screens are built on the GUI thread only
}  // namespace

DeferredLoads::DeferredLoads() { ++g_depth; }
DeferredLoads::~DeferredLoads() { --g_depth; }
bool DeferredLoads::active() { return g_depth > 0; }

}  // namespace tarvalo::gui
