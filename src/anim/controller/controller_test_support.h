#pragma once
// A small animation library for the controller's tests: animations are the
// library's records built in memory from a few fields (with no skeleton, so
// their instances decode nothing); and an owner that hears the events raised
// for it through the entity's event registry.

#include <utility>
#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/base/service_table.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/events/event.h"
#include "entity/events/event_registry.h"

namespace controller_test {

struct fake_anim {
  float duration = 1.0f;
  bool loops = false;
  uint32_t frames = 100;
  uint32_t key = 0x00C0FFEEu;
  std::vector<anim_signal_record> records;
  std::vector<anim_signal_name> names;
  bool has_channel = true;
  // The library's record of the fields above and its signal list, as the
  // controller reads them; as_nal brings them up to date.
  mutable nalAnim record{};
  mutable nalSignalList signal_list{};
};

// The animation's record, written from its fields field by field (a record a
// job may be reading at the same time keeps its values throughout).
inline const nalAnim* as_nal(const fake_anim& a) {
  nalAnim& r = a.record;
  r.duration = a.duration;
  r.flags = a.loops ? nal_anim_looping : 0u;
  r.frame_count = a.frames;
  r.key_hash = a.key;
  if (a.has_channel) {
    nalSignalList& l = a.signal_list;
    l.kind = nal_extra_signals;
    l.next = nullptr;
    l.count = static_cast<uint32_t>(a.records.size());
    l.entries = reinterpret_cast<const nalSignalEntry*>(a.records.data());
    l.name_count = static_cast<uint32_t>(a.names.size());
    l.names = reinterpret_cast<const nalSignalName*>(a.names.data());
    r.extras = reinterpret_cast<nalKeyedRecord*>(&l);
  } else {
    r.extras = nullptr;
  }
  return &r;
}

// The controller's root motion of this frame, as its job leaves it: a step
// without turning (rotation x y z w, then the translation).
inline void set_root_step(animation_controller_handle& handle, float x, float y, float z) {
  float* t = handle.controller->root_transform;
  t[0] = t[1] = t[2] = 0.0f;
  t[3] = 1.0f;
  t[4] = x;
  t[5] = y;
  t[6] = z;
  t[7] = 0.0f;
}

// What the listening owners below heard, in order.
struct raised_event {
  uint32_t name;
  uint32_t second_key;
  float time;
  std::vector<anim_event::record> entries;
};

inline std::vector<raised_event>& raised_events() {
  static std::vector<raised_event> l;
  return l;
}

// An owner that listens as the game's listeners do: a real actor with a
// callback of its entity handle in the event registry for each name given,
// each noting the animation event that arrives in raised_events(). Make it
// inside a started entity world (handles and the registry) and let it go
// before the world stops.
class listening_owner {
 public:
  explicit listening_owner(const std::vector<const char*>& names) {
    for (const char* n : names) {
      const uint32_t id = compute_string_hash(n);
      callbacks_.push_back({owner.add_callback(id, heard, 0, false), id});
    }
  }
  ~listening_owner() {
    for (const auto& [callback, id] : callbacks_) owner.remove_callback(callback, id);
  }
  listening_owner(const listening_owner&) = delete;
  listening_owner& operator=(const listening_owner&) = delete;

  actor owner{string_hash("listening_owner"), 0};

 private:
  static void heard(event* e, uint32_t, uint32_t) {
    if (e == nullptr || e->get_class_hash() != anim_event::mash_class_hash) return;
    auto* a = static_cast<anim_event*>(e);
    raised_events().push_back({a->name, a->value, a->fvalue, {a->records, a->records + a->record_count}});
  }
  std::vector<std::pair<uint32_t, uint32_t>> callbacks_;  // callback id, event id
};

}  // namespace controller_test
