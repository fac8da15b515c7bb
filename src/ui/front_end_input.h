#pragma once
// What the input devices ask of the front-end manager, and what the user
// interface's screens do to the keyboard: whether the front-end menus run,
// and the few widget states the keyboard device follows, which the interface
// writes into the frame's input record before the devices are polled.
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

// Writes the widget states above and the front end's running flag into the
// frame's input record (g_input_frame.ui_keys). Called once a frame, just before the devices are
// polled, so the keyboard maps its keys by the screens open at that point.
void ui_write_input_keys();
