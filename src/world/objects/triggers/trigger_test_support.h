#pragma once
// Shared by the trigger tests: a manager over a fresh handle table and event
// registry, characters that stand where a test puts them, and a log of the
// ENTER / LEAVE events raised on triggers.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "entity/events/event_registry.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/entity_names.h"
#include "script/events/script_event_raise.h"
#include "world/objects/triggers/box_trigger.h"
#include "world/objects/triggers/trigger_manager.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace trigger_test {

// A resource image in memory as a loaded pack's directory entry points at it.
struct loaded_resource {
  loaded_resource(const std::vector<uint8_t>& image, uint32_t type, const char* name) : bytes(image) {
    std::memset(&entry, 0, sizeof(entry));
    entry.name = string_hash(name).value;
    entry.type = type;
    resize(bytes.size());
  }
  // Pretends the entry holds only the first `size` bytes.
  void resize(uint32_t size) {
    entry.size = size;
    entry.data = bytes.data();
    entry.object = resource_data_object(entry.type, entry.data, entry.size);
  }
  bool in_use() const { return reinterpret_cast<const mash_header*>(entry.data)->in_use != 0; }
  fixture_buffer bytes;
  resource_entry entry;
};

// A character: alive unless killed; the hero when asked.
class character : public entity {
 public:
  explicit character(const vector3d& at, bool hero = false) : entity(string_hash("character"), 0) {
    if (hero) set_hero(true);
    place(at);
  }
  void place(const vector3d& at) { set_abs_position(at); }
  bool is_alive() const override { return alive; }
  bool alive = true;
};

struct logged_event {
  std::string what;  // "ENTER", "LEAVE", "EXTENDED_ENTER", "EXTENDED_LEAVE"
  uint32_t trigger_handle;
  uint32_t about;    // the trigger's last entity, or the extended event's entity
  bool operator==(const logged_event&) const = default;
};

inline std::vector<logged_event> g_events;

inline void log_event(event* e, uint32_t recipient, uint32_t) {
  keld_base* object = entity_from_handle(recipient);
  uint32_t last = object != nullptr && object->is_trigger() ? static_cast<trigger*>(object)->last_entity : 0;
  uint32_t name = e != nullptr ? e->name : 0;
  if (name == event_id::ENTER) {
    g_events.push_back({"ENTER", recipient, last});
  } else if (name == event_id::LEAVE) {
    g_events.push_back({"LEAVE", recipient, last});
  } else {
    bool enter = name == script_event_hashes(script_event_type::EXTENDED_ENTER).name;
    script_event_parameter_bytes p = script_event_parameters(e);
    uint32_t about = p.size >= 4 ? *static_cast<const uint32_t*>(p.bytes) : 0;
    g_events.push_back({enter ? "EXTENDED_ENTER" : "EXTENDED_LEAVE", recipient, about});
  }
}

// Logs every event of interest raised on the trigger.
inline void listen(trigger* t) {
  add_event_callback(event_id::ENTER, t->handle, log_event, 0, false);
  add_event_callback(event_id::LEAVE, t->handle, log_event, 0, false);
  add_event_callback(script_event_hashes(script_event_type::EXTENDED_ENTER).name, t->handle, log_event, 0, false);
  add_event_callback(script_event_hashes(script_event_type::EXTENDED_LEAVE).name, t->handle, log_event, 0, false);
}

// Use any character (and multiple entrance).
inline void admit_everyone(trigger* t, bool multiple) {
  t->set_use_any_char(true);
  if (multiple) t->set_multiple_entrance(true);
}

// An axis-aligned box trigger of the given half sizes.
inline box_trigger* box_at(const char* name, const vector3d& centre, float hx, float hy, float hz) {
  auto* t = new box_trigger(string_hash(name), centre);
  t->set_frame_axes(vector3d(hx, 0, 0), vector3d(0, hy, 0), vector3d(0, 0, hz));
  return t;
}

class fixture : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    event_registry_setup();
    moved_entity_list_process();
    trigger_manager_create_with_answers();
    g_events.clear();
  }
  void TearDown() override {
    world_game.reset(&world_game_services::gather);
    world_game.reset(&world_game_services::previous_position);
    trigger_manager_destroy_with_answers();
    moved_entity_list_process();
    event_registry_shutdown();
    entity_handle_table_free();
  }
  trigger_manager& manager() { return *g_trigger_manager; }
  // One world frame's trigger step; the moved list is emptied after it, as
  // the world frame does before the next one.
  void frame(entity_base* hero) {
    g_trigger_manager->frame_advance(hero);
    moved_entity_list_process();
  }
};

}  // namespace trigger_test
