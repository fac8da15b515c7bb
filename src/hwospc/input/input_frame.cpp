/*
 * Holds the process-wide input record and reads it back without touching a device. A requested
 * device becomes a row, and the paused or playing reading is chosen when the value is read.
 */
#include "hwospc/input/input_frame.h"

#include "entity/model/services/game_state.h"

constinit input_frame_record g_input_frame{};

// Device 11 gives row 2, after the keyboard and the pad; 12 gives -1.
int input_frame_device_row(int device) {
  if (device == input_keyboard_device || device == input_pad_device) return device;
  return device == input_any_device ? 2 : -1;
}

float input_frame_slot_value(int slot, int device, bool analog) {
  const int row = input_frame_device_row(device);
  if (slot < 0 || slot >= input_frame_slot_count || row < 0) return 0.0f;
  const input_device_readings& d = g_input_frame.devices[row];
  const float playing = analog ? d.playing[slot].analog : d.playing[slot].value;
  const float paused = analog ? d.paused[slot].analog : d.paused[slot].value;
  // Only a reading that a pause changes asks whether the game is paused.
  if (playing == paused) return playing;
  return game_paused() ? paused : playing;
}
