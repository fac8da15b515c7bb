#pragma once
// What the input devices ask of the front-end manager and the user
// interface: whether the front-end menus run, and the few widget states the
// keyboard device follows. The app hands these to the input layer.
//
// Answered by the front-end manager (its running flag) and the UI root's
// members (ui/root); without a root every answer is "no".

// The front-end manager's running flag: set while the front-end menus run.
bool front_end_running();
// When the front-end menus run, makes the user interface refresh what depends
// on the controller; a pad was plugged in or pulled out.
void refresh_controller_widgets();

// The user interface exists.
bool ui_exists();
// The scrapbook (pause menu) is open.
bool ui_scrapbook_open();
bool conversation_menu_active();
// The objective text widget exists and its flag is clear.
bool ui_objective_text_idle();
bool ui_pauseless_dialog_active();
// The conversation member that lets the return key act as jump is present
// and has its flag set.
bool ui_return_acts_as_jump();
