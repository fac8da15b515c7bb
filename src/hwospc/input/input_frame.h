#pragma once
// The frame's input record: what the devices read this frame, slot by slot,
// for the hero's controls and the menus; what the screens of the user
// interface and the hero's hands do to the keyboard, written by them just
// before the devices are polled and read by the keyboard device while it
// maps keys to pad controls; and the facts of the frame the input manager
// carries. The input library reads it and never asks upward; until anything
// writes it (and in tests that leave it alone) it says what a process with no
// user interface and no input manager would: no screen takes a key, every
// slot reads 0.
//
// Each part is written where what it says changes (the readings after each
// poll, after a binding, a device or the control swap changes, and after a
// device's state is reset), so a read at any point of the frame sees what
// asking the input manager there would have answered.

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
  // The front-end menus run: the keyboard maps keys for menus.
  bool front_end_running = false;
};

// The hero's state that changes what a key means, taken at the same point.
struct input_hero_keys {
  // The hero's player interface holds an entity: the mouse moves the camera
  // without its small-move boost.
  bool holds_entity = false;
};

constexpr int input_frame_slot_count = 128;
// The devices whose readings the record keeps, numbered as the input
// manager's device slots, and "any device" as the manager reads it (the
// current device, or each of the first three when every device is current).
constexpr int input_keyboard_device = 0;  // the keyboard and mouse
constexpr int input_pad_device = 1;
constexpr int input_any_device = 11;
// The keyboard, the pad, then any device.
constexpr int input_frame_device_count = 3;

// One slot read on one device: with the slot's own analog flag, and as
// analog.
struct input_slot_reading {
  float value = 0.0f;
  float analog = 0.0f;
};

// The readings of one device's slots. The keyboard's start control reads
// nothing while the game is paused, and the game may pause or go on between
// two reads of a frame, so both readings are kept.
struct input_device_readings {
  input_slot_reading playing[input_frame_slot_count];
  input_slot_reading paused[input_frame_slot_count];
};

struct input_frame_record {
  input_ui_keys ui_keys;
  input_hero_keys hero_keys;
  input_device_readings devices[input_frame_device_count];
  // The device the player plays on (the current one, else the first filed)
  // is the keyboard.
  bool plays_on_keyboard = false;
  // A scene animation drives the game; set and cleared by the frame step,
  // the save dialog, AI and hero reflexes.
  bool scene_anim_active = false;
};

// The process's record, constant-initialised: static initialisers and tests
// may read it before any interface or input manager exists.
extern constinit input_frame_record g_input_frame;

// A slot's reading on device 0, 1 or 11 (any) as the input manager sums it,
// clamped to [-1, 1]; with analog clear the slot's own analog flag decides.
// Paused or not is asked at the read, as the keyboard asks it. A slot or
// device the record does not keep reads 0.
float input_frame_slot_value(int slot, int device, bool analog);
// The row of devices[] that keeps the device's readings; -1 for none.
int input_frame_device_row(int device);

// Sets parts of the record for a test and puts back what was there.
class scoped_input_frame {
 public:
  explicit scoped_input_frame(const input_frame_record& record) : saved_(g_input_frame) { g_input_frame = record; }
  ~scoped_input_frame() { g_input_frame = saved_; }
  scoped_input_frame(const scoped_input_frame&) = delete;
  scoped_input_frame& operator=(const scoped_input_frame&) = delete;

 private:
  input_frame_record saved_;
};
