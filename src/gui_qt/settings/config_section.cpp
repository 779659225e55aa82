/*
 * Defines the virtual destructor of ConfigSection, which has nothing to release itself.
 */
#include "gui_qt/settings/config_section.h"

namespace tarvalo::gui {

ConfigSection::~ConfigSection() = default;

}  // namespace tarvalo::gui
