#pragma once
// A small animation library for the controller's tests: animations are the
// library's records built in memory from a few fields (with no skeleton, so
// their instances decode nothing).

#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/nal/nal_data.h"
#include "anim/nal/nal_lookups.h"
#include "core/base/service_table.h"
#include "entity/events/event.h"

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

// What the recording raise below delivered to owners, in order, while
// recording_fakes() is installed.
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

inline controller_anim_services recording_fakes() {
  controller_anim_services s{};
  s.raise_event = [](actor*, anim_event* e) {
    raised_events().push_back({e->name, e->value, e->fvalue, {e->records, e->records + e->record_count}});
  };
  return s;
}

}  // namespace controller_test
