#pragma once
// A small animation library for the controller's tests: animations are plain
// records, and instances and poses count themselves.

#include <vector>

#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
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
};

struct fake_instance {
  const fake_anim* anim;
  bool force_looping;
};

struct world {
  int instances = 0;
  int poses = 0;
};
inline world& the_world() {
  static world w;
  return w;
}

inline const nalAnim* as_nal(const fake_anim& a) { return reinterpret_cast<const nalAnim*>(&a); }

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
inline const fake_anim* of(const nalAnim* a) { return reinterpret_cast<const fake_anim*>(a); }

inline controller_anim_services fakes() {
  controller_anim_services s = {};
  s.duration = [](const nalAnim* a) { return of(a)->duration; };
  s.loops = [](const nalAnim* a) { return of(a)->loops; };
  s.frame_count = [](const nalAnim* a) { return of(a)->frames; };
  s.key_hash = [](const nalAnim* a) { return of(a)->key; };
  s.signals = [](const nalAnim* a, anim_signal_channel* out) {
    const fake_anim* f = of(a);
    if (!f->has_channel) return false;
    *out = {f->records.data(), static_cast<uint32_t>(f->records.size()), f->names.data(),
            static_cast<uint32_t>(f->names.size())};
    return true;
  };
  s.instance_create = [](const nalAnim* a, nalSkeleton*, uint32_t, uint32_t) {
    ++the_world().instances;
    return reinterpret_cast<nalAnimInstance*>(new fake_instance{of(a), false});
  };
  s.instance_destroy = [](nalAnimInstance* i) {
    --the_world().instances;
    delete reinterpret_cast<fake_instance*>(i);
  };
  s.instance_anim = [](const nalAnimInstance* i) {
    return as_nal(*reinterpret_cast<const fake_instance*>(i)->anim);
  };
  s.instance_force_looping = [](const nalAnimInstance* i) {
    return reinterpret_cast<const fake_instance*>(i)->force_looping;
  };
  s.set_instance_force_looping = [](nalAnimInstance* i, bool on) {
    reinterpret_cast<fake_instance*>(i)->force_looping = on;
  };
  s.pose_create = [](nalSkeleton*) {
    ++the_world().poses;
    return reinterpret_cast<nalPose*>(new int(0));
  };
  s.pose_release = [](nalPose* p) {
    --the_world().poses;
    delete reinterpret_cast<int*>(p);
  };
  return s;
}

// What the stand-ins' event raise delivered to owners, in order, when the
// services are recording_fakes().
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
  controller_anim_services s = fakes();
  s.raise_event = [](actor*, anim_event* e) {
    raised_events().push_back({e->name, e->value, e->fvalue, {e->records, e->records + e->record_count}});
  };
  return s;
}

}  // namespace controller_test
