#include "app/demo/drives/demo_pause.h"

#include "dinput8/dinput8.h"
#include "dinput8/dinput8_control.h"
#include "xinput/xinput.h"
#include "xinput/xinput_control.h"

namespace {

uint32_t press_frame = 0;
uint32_t frames_seen = 0;

}  // namespace

void demo_pause_drive_set(uint32_t frame) {
  press_frame = frame;
  frames_seen = 0;
}

void demo_pause_drive_step() {
  if (press_frame == 0) return;
  ++frames_seen;
  // The keyboard is read at the start of the next tick: down for the frame
  // after this one, up for the one after that.
  // With a pad plugged in the controls read the pad, so its start button
  // goes down with the key (the pad script has ended by then, so nothing
  // else sets the pad).
  if (frames_seen != press_frame && frames_seen != press_frame + 1) return;
  const bool down = frames_seen == press_frame;
  dinput8_control_set_key(DIK_ESCAPE, down);
  XINPUT_GAMEPAD pad{};
  pad.wButtons = down ? XINPUT_GAMEPAD_START : 0;
  xinput_control_set_gamepad(0, pad);
}
