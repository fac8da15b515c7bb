#pragma once
// The frame's input record: what the screens of the user interface do to the
// keyboard this frame, written by the interface just before the devices are
// polled, and read by the keyboard device while it maps keys to pad controls.
// The input library reads it and never asks upward; until the interface
// writes it (and in tests that leave it alone) it says what a process with no
// user interface would: no screen takes a key.

// The interface's screens that change what a key means. Each flag is taken
// once per frame, at the point the devices are polled.
struct input_ui_keys {
  // The user interface exists.
  bool ui_exists = false;
  // The user interface exists and its scrapbook (pause menu) is open.
  bool scrapbook_open = false;
  // The conversation menu takes buttons: return starts, escape backs out.
  bool conversation_menu_active = false;
  // The objective text widget exists and its flag is clear.
  bool objective_text_idle = false;
  // The pauseless dialog is open and takes buttons.
  bool pauseless_dialog_active = false;
  // The red-or-black choice is open: return joins the jump button.
  bool return_acts_as_jump = false;
};

struct input_frame_record {
  input_ui_keys ui_keys;
};

// The process's record, constant-initialised: static initialisers and tests
// may read it before any interface exists.
extern constinit input_frame_record g_input_frame;
