#pragma once
// Test kinds of the effect system: a probe effect that logs what the manager
// does to it (loadable from a library, so post-load order shows too), a
// listener that records the sounds it is asked for, and callbacks that log.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "resources/classes/mash_class_registry.h"
#include "world/effects/ise_effect.h"
#include "world/effects/ise_library.h"
#include "world/effects/ise_manager.h"

namespace ise_test {

inline std::vector<std::string>& log() {
  static std::vector<std::string> lines;
  return lines;
}

inline std::string hex(uint32_t v) {
  char b[16];
  std::snprintf(b, sizeof b, "%08x", v);
  return b;
}

class Probe;
using probe_hook = void (*)(Probe* self);

// Logs "<tag> <event>"; its Update runs the hook, then finishes after
// `frames_to_finish` updates (0: never by itself).
class Probe : public Ise::Effect {
  MASH_CLASS(Probe, "IseTestProbe", Ise::Effect)

 public:
  Probe() {}
  Probe(const Probe& s) : Ise::Effect(s) {
    hook = s.hook;
    frames_to_finish = s.frames_to_finish;
    updates = 0;
    drawn = s.drawn;
    tag = s.tag;
  }
  void post_unmash() override {
    Ise::Effect::post_unmash();
    log().push_back("post " + hex(name));
  }
  void Update(float) override {
    ++updates;
    log().push_back(std::string(1, static_cast<char>(tag)) + " update");
    if (hook != nullptr) hook(this);
    if (frames_to_finish != 0 && updates >= frames_to_finish) SetState(Ise::state_finished);
  }
  void Draw() override { log().push_back(std::string(1, static_cast<char>(tag)) + " draw"); }
  void Stop(uint32_t mode) override {
    log().push_back(std::string(1, static_cast<char>(tag)) + " stop " + std::to_string(mode));
    Ise::Effect::Stop(mode);
  }
  bool IsDrawn() const override { return drawn != 0; }
  Ise::Effect* Clone() const override { return new Probe(*this); }

  probe_hook hook;            // 88
  uint32_t frames_to_finish;  // 92
  uint32_t updates;           // 96
  uint32_t drawn;             // 100
  uint32_t tag;               // 104: a letter for the log
};

// Makes the probe class known to the class registry (once).
inline void register_probe() {
  static bool done = false;
  if (done) return;
  done = true;
  Ise::register_ise_classes();
  alignas(16) static unsigned char scratch[sizeof(Probe)];
  ::new (scratch) Probe(mash_in_place);
  static const uint32_t hash = Probe::mash_class_hash;
  mash_class_registry::register_class(&hash, reinterpret_cast<mash_virtual_base*>(scratch));
}

// A definition made at run time, as a loaded one would be after post-load.
inline Probe* definition(uint32_t name, char tag, uint32_t frames_to_finish = 0, probe_hook hook = nullptr) {
  auto* p = new Probe();
  std::memset(reinterpret_cast<uint8_t*>(p) + 4, 0, sizeof(Probe) - 4);
  p->named.init();
  p->name = name;
  p->reference_count = 1;
  p->is_definition = 1;
  p->tag = static_cast<uint32_t>(tag);
  p->frames_to_finish = frames_to_finish;
  p->hook = hook;
  return p;
}

// A run-time library of definitions, registered with the manager while it
// lives; deletes its definitions.
struct run_time_library {
  Ise::Library library{};
  std::vector<Ise::Effect*> owned;
  run_time_library() { Ise::Manager::instance()->register_library(&library); }
  ~run_time_library() {
    Ise::Manager::instance()->unregister_library(&library);
    library.effects.dismantle();
    for (Ise::Effect* e : owned) {
      e->DetachInstanceData();
      delete e;
    }
  }
  template <class E>
  E* add(E* definition) {
    library.effects.insert_new(definition->name, definition);
    owned.push_back(definition);
    return definition;
  }
};

class callbacks : public Ise::Effect::ICallbacks {
 public:
  void OnFinished(Ise::Effect* e) override { log().push_back(tag_of(e) + " finished"); }
  void OnReleased(Ise::Effect* e) override { log().push_back(tag_of(e) + " released"); }
  static std::string tag_of(Ise::Effect* e) {
    return std::string(1, static_cast<char>(static_cast<Probe*>(e)->tag));
  }
};

// Records the sounds; answers every other request with nothing.
class sound_listener : public Ise::Listener {
 public:
  struct sound {
    uint32_t name;
    bool is_stop;
  };
  std::vector<sound> sounds;

  void get_camera_po(matrix4x4&) override {}
  void get_member_position(vector3d&, uint32_t) override {}
  void get_member_po(matrix4x4&, uint32_t) override {}
  void get_entity_po(matrix4x4&, uint32_t) override {}
  void get_owner_po(matrix4x4&) override {}
  void post_sound(uint32_t name, bool is_stop) override { sounds.push_back({name, is_stop}); }
  uint32_t add_light(const Ise::point_light_params&) override { return 0; }
  void update_light(float, const Ise::point_light_params&, effect_light_record&) override {}
  bool remove_light(uint32_t) override { return false; }
  uint32_t add_rumble(const Ise::rumble_params&) override { return 0; }
  bool is_rumble_active(uint32_t) override { return false; }
  void remove_rumble(uint32_t) override {}
  uint32_t add_camera_shake(const Ise::cam_shake_params&) override { return 0; }
  bool is_camera_shake_active(uint32_t) override { return false; }
  void remove_camera_shake(uint32_t) override {}
  uint32_t add_post_process(uint32_t, float, bool, const Ise::post_process_params&) override { return 0; }
  void set_post_process(uint32_t, uint32_t, float) override {}
  void remove_post_process(uint32_t, uint32_t) override {}
  int32_t add_tentacle_orbiter(const Ise::ise_tentacle_orbiter_params&, uint32_t, uint32_t) override { return -2; }
  void add_tentacle_strands(int32_t, const Ise::ise_tentacle_orbiter_params&, uint32_t, uint32_t) override {}
  void release_tentacle_orbiter(int32_t) override {}
  void reserved() override {}
  bool probe_surface(matrix4x4&, const vector3d&, float) override { return false; }
};

}  // namespace ise_test
