#pragma once
// Tool bars worked from the keyboard: every button of the bar takes the focus
// by Tab like any other button and carries its action's name for a screen
// reader; an action's shortcut shows in its tool tip ("Drukuj (Ctrl+P)").
class QToolBar;

namespace tarvalo::gui {

void reach_tool_bar_by_keyboard(QToolBar *bar);

}  // namespace tarvalo::gui
