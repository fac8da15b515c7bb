#pragma once
// The instance data record of a mesh instance: a 64-bit presence mask (two
// words), then one word per registered slot id, the value of id n at word
// n + 2. Owners allocate it per frame from the frame arena, sized from the
// id count when they allocate; the empty record (mask 0) is the default.
// The renderer's own ids are registered while the program's statics are
// built, before any record exists.

#include <cstdint>

struct ngl_instance_data_ids {
  uint32_t effect_override;     // an nglFXEffect* drawn instead of the material's
  uint32_t technique_override;  // a technique name hash
  uint32_t texture_animation;   // the frame animated textures show
  uint32_t draw_ranges;         // pairs {start, count} ended by a negative start
  uint32_t morph;               // the instance's morph data
  uint32_t colour;              // pointer to four floats; its alpha decides the material kinds' blending
  uint32_t opacity;             // a float factor on that alpha
};
// Numbered with the renderer's other fixed parameters, in one order, before
// any parameter registered later (ngl_register_fixed_instance_params).
const ngl_instance_data_ids& ngl_instance_ids();
void ngl_instance_ids_register();

// The record with nothing present.
extern const uint32_t ngl_empty_instance_data[2];

// True, and the value, when the record holds id; a null record holds nothing.
inline bool ngl_instance_value(const uint32_t* record, uint32_t id, uint32_t* value) {
  if (record == nullptr || id >= 64) return false;
  if (((record[id >> 5] >> (id & 31)) & 1u) == 0) return false;
  *value = record[2 + id];
  return true;
}
