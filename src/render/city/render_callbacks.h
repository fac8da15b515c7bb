#pragma once
// Small renderer entry points handed to other code as callbacks: the
// device-state unbinding the pack and movie loaders run, the scene callbacks
// of the frame's lights, and the free-slot search of an eight-slot table.

#include <cstdint>

// Unbinds the device state twice (what the loaders run before touching the
// device's resources). TODO(resources): the movie loader's unbind callback
// is this one, but how the movie loader takes a callback is not known; the
// pack waits take the form below that leaves an unbound device alone, so
// nothing calls this one.
void render_unbind_twice();

// Unless `keep_callbacks` is set, scene callbacks 0 and 4 become the frame
// lights' rebuild and light-grid release; then the device state is unbound
// twice. TODO(render): the flag is a bit of the renderer's settings record;
// which bit is not known, so its caller passes it.
void render_scene_callbacks_set(bool keep_callbacks);

// The pack waits' forms of the two: the same, except that a device with
// nothing bound (as each frame's send leaves it) is not unbound again. A
// wait passes as often as its reads take, so an unbinding on every pass
// would make the device's work depend on the disc's speed.
void render_unbind_twice_if_bound();
void render_wait_scene_callbacks_set();
// Whether the state cache holds any binding the unbinding clears (a stream,
// the indices, a shader, a texture stage, the declaration).
bool render_device_state_bound();

// Each of the eight 16-byte records of a slot table: the second 16-bit word
// is its state, 0x8001 when the slot is free.
inline constexpr uint16_t render_slot_free = 0x8001;
inline constexpr uint32_t render_slot_count = 8;
struct render_slot_record {
  uint16_t first;
  uint16_t state;
  uint8_t rest[12];
};
static_assert(sizeof(render_slot_record) == 16);

// The index of the first free record, 8 when none is.
uint32_t render_slot_find_free(const render_slot_record* records);
