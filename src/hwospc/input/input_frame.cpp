#include "hwospc/input/input_frame.h"

#include "entity/model/services/game_context.h"

constinit input_frame_record g_input_frame{};

float input_frame_slot_value(int slot, int device, bool analog) {
  if (slot < 0 || slot >= input_frame_slot_count || device < 0 || device >= input_frame_device_count) return 0.0f;
  const input_device_readings& d = g_input_frame.devices[device];
  const input_slot_reading& r = game_context().paused() ? d.paused[slot] : d.playing[slot];
  return analog ? r.analog : r.value;
}
