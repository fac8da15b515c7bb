#pragma once
// Test helpers for the logic system's frame: states that name an animation
// and a motion compensator class, definitions built in memory, a controller
// over the controller tests' fake animations, and motion compensator classes
// that record what is done to them.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/machine/als_blank_states.h"
#include "anim/als/animation_logic_system.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_test_support.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/mocomp/mocomp_family.h"
#include "anim/mocomp/movement/biped_physics/biped_physics_mocomp.h"
#include "core/base/service_table.h"

namespace als_frame_test {

using namespace als;

inline uint32_t h(const char* text) { return string_hash(text).value; }

class frame_state : public blank_state {
 public:
  frame_state(const char* state_name, uint32_t state_flags, const char* anim_name, uint32_t mocomp_hash)
      : blank_state(h(state_name), h("ground"), state_flags),
        anim(anim_name ? hashed_name(anim_name) : hashed_name()),
        mocomp(mocomp_hash) {}
  uint32_t get_mocomp_class_hash() const override { return mocomp; }
  hashed_name* get_anim_name(hashed_name* out) const override {
    *out = anim;
    return out;
  }
  hashed_name anim;
  uint32_t mocomp;
};

// A machine definition (the base's, or a layer's with its id).
template <class shared>
struct machine_definition {
  shared def{mash_in_place};
  std::vector<std::unique_ptr<frame_state>> states;

  machine_definition() {
    std::memset(static_cast<void*>(&def.states), 0, sizeof def.states);
    std::memset(static_cast<void*>(&def.categories), 0, sizeof def.categories);
    std::memset(static_cast<void*>(&def.groups), 0, sizeof def.groups);
  }
  ~machine_definition() {
    def.states.clear();
    def.categories.clear();
  }
  frame_state* add(const char* name, uint32_t flags, const char* anim, uint32_t mocomp = 0) {
    states.push_back(std::make_unique<frame_state>(name, flags, anim, mocomp));
    def.states.clear();
    std::vector<state*> sorted;
    for (auto& s : states) sorted.push_back(s.get());
    std::sort(sorted.begin(), sorted.end(), [](state* a, state* b) { return a->name < b->name; });
    for (state* s : sorted) def.states.push_back(s);
    return states.back().get();
  }
};

struct layer_definition : machine_definition<layer_state_machine_shared> {
  explicit layer_definition(uint32_t id) {
    def.word_64 = 0;
    def.layer_id = id;
  }
};

// The whole definition: a base machine and layer machines.
struct definition {
  machine_definition<state_machine_shared> base;
  std::vector<std::unique_ptr<layer_definition>> layers;
  animation_logic_system_shared shared{};

  definition() {
    std::memset(static_cast<void*>(&shared), 0, sizeof shared);
    shared.base = &base.def;
  }
  ~definition() { shared.layers.clear(); }
  layer_definition* add_layer(uint32_t id) {
    layers.push_back(std::make_unique<layer_definition>(id));
    shared.layers.push_back(&layers.back()->def);
    return layers.back().get();
  }
};

// The fake library: animations by name hash.
struct library {
  std::map<uint32_t, controller_test::fake_anim> anims;
  controller_test::fake_anim& add(const char* name, float duration) {
    controller_test::fake_anim& a = anims[hashed_name(name).hash];
    a.duration = duration;
    a.loops = false;
    a.has_channel = false;
    return a;
  }
};
inline library*& current_library() {
  static library* l = nullptr;
  return l;
}

// What the recording motion compensators below write: one test's log.
struct mocomp_log {
  int constructed = 0;
  int destroyed = 0;
  int activated = 0;
  int deactivated = 0;
  int initialized = 0;
  int pre_updates = 0;
  int updates = 0;
  // Called from pre_update with the system being updated (a script
  // callback of the pass, as far as the registry can tell).
  std::function<void(animation_logic_system*)> on_pre_update;
  // Called from update with the system whose motion compensator it is.
  std::function<void(animation_logic_system*)> on_update;
};
inline mocomp_log*& current_mocomps() {
  static mocomp_log* l = nullptr;
  return l;
}

// What a recording class does at each operation.
namespace record {
inline void count(int mocomp_log::*what) {
  if (mocomp_log* l = current_mocomps()) ++(l->*what);
}
inline void step(int mocomp_log::*what, std::function<void(animation_logic_system*)> mocomp_log::*action,
                 animation_logic_system* system) {
  mocomp_log* l = current_mocomps();
  if (!l) return;
  ++(l->*what);
  if (l->*action) (l->*action)(system);
}
}  // namespace record

// A motion compensator class made for these tests: the real base, built by
// the real factory while a frame_world adds its family, whose operations
// count themselves in the current log and run the test's actions in the
// middle of the update. Its subclasses below are the distinct classes a
// state may name.
class recording_mocomp : public motion_compensator {
  MASH_CLASS(recording_mocomp, "als_frame_test::recording_mocomp", motion_compensator)

 public:
  recording_mocomp() { record::count(&mocomp_log::constructed); }
  ~recording_mocomp() override { record::count(&mocomp_log::destroyed); }
  void initialize(animation_logic_system* system, uint32_t layer_id) override {
    motion_compensator::initialize(system, layer_id);
    record::count(&mocomp_log::initialized);
  }
  void activate() override { record::count(&mocomp_log::activated); }
  void deactivate() override { record::count(&mocomp_log::deactivated); }
  void pre_update(float) override { record::step(&mocomp_log::pre_updates, &mocomp_log::on_pre_update, als); }
  void update(float) override { record::step(&mocomp_log::updates, &mocomp_log::on_update, als); }
};

// The class most states name.
class walker_mocomp : public recording_mocomp {
  MASH_CLASS(walker_mocomp, "als_frame_test::walker_mocomp", recording_mocomp)

 public:
  walker_mocomp() {}
};

// Another class, for a layer's own motion compensator.
class arms_mocomp : public recording_mocomp {
  MASH_CLASS(arms_mocomp, "als_frame_test::arms_mocomp", recording_mocomp)

 public:
  arms_mocomp() {}
};

// A class that asks for a new instance each time a state names it, as a
// direct motion compensator does.
class fresh_mocomp : public recording_mocomp {
  MASH_CLASS(fresh_mocomp, "als_frame_test::fresh_mocomp", recording_mocomp)

 public:
  fresh_mocomp() {}
  bool needs_fresh_instance() const override { return true; }
};

// A biped physics motion compensator that records instead of driving a
// ragdoll: the logic system tells the class apart by its ancestry.
class biped_recording_mocomp : public biped_physics_mocomp {
  MASH_CLASS(biped_recording_mocomp, "als_frame_test::biped_recording_mocomp", biped_physics_mocomp)

 public:
  biped_recording_mocomp() { record::count(&mocomp_log::constructed); }
  ~biped_recording_mocomp() override { record::count(&mocomp_log::destroyed); }
  void initialize(animation_logic_system* system, uint32_t layer_id) override {
    motion_compensator::initialize(system, layer_id);
    record::count(&mocomp_log::initialized);
  }
  void activate() override { record::count(&mocomp_log::activated); }
  void deactivate() override { record::count(&mocomp_log::deactivated); }
  void pre_update(float) override { record::step(&mocomp_log::pre_updates, &mocomp_log::on_pre_update, als); }
  void update(float) override { record::step(&mocomp_log::updates, &mocomp_log::on_update, als); }
};

inline constexpr motion_compensator_class_entry recording_classes[] = {
    mocomp_entry<walker_mocomp>(),
    mocomp_entry<arms_mocomp>(),
    mocomp_entry<fresh_mocomp>(),
    mocomp_entry<biped_recording_mocomp>(),
};
inline constexpr motion_compensator_family recording_family = mocomp_family_of(recording_classes);

inline constexpr uint32_t walker_class = walker_mocomp::mash_class_hash;
inline constexpr uint32_t arms_class = arms_mocomp::mash_class_hash;
inline constexpr uint32_t fresh_class = fresh_mocomp::mash_class_hash;
inline constexpr uint32_t biped_class = biped_recording_mocomp::mash_class_hash;

// An owner that is always in the world with its resources loaded, and whose
// animations come from the current library.
inline als_owner_services owner_fakes() {
  als_owner_services s = als_owner();
  s.pack_ready = [](actor*, void** slot) {
    *slot = nullptr;
    return true;
  };
  s.find_animation = [](animation_logic_system*, const hashed_name* name, const nalAnim** anim,
                        als_nal_meta_anim** meta) {
    *anim = nullptr;
    *meta = nullptr;
    library* l = current_library();
    if (!l) return;
    auto it = l->anims.find(name->hash);
    if (it != l->anims.end()) *anim = controller_test::as_nal(it->second);
  };
  return s;
}

// Whether the owner is in the world is its AI's answer: always, over the
// AI's table in force.
inline als_ai_source_services owner_ai_fakes() {
  als_ai_source_services s = als_ai_source();
  s.in_world = [](actor*) { return true; };
  return s;
}

// The fakes in force, a library and a mocomp log for one test; the factory
// builds the recording classes besides its own while it lives.
struct frame_world {
  frame_world() {
    current_library() = &lib;
    current_mocomps() = &mocomps;
    motion_compensator_add_family(&recording_family);
  }
  scoped_install<als_owner_services> owner_{als_owner, owner_fakes()};
  scoped_install<als_ai_source_services> owner_ai_{als_ai_source, owner_ai_fakes()};
  library lib;
  mocomp_log mocomps;
  ~frame_world() {
    animation_manager_clear();
    motion_compensator_remove_family(&recording_family);
    current_library() = nullptr;
    current_mocomps() = nullptr;
  }
};

// A logic system over a definition with its own controller.
struct system_rig {
  animation_controller_handle handle{nullptr};
  std::unique_ptr<animation_logic_system> system;

  explicit system_rig(const definition& d) {
    handle.create(nullptr, nullptr, 0);
    system = std::make_unique<animation_logic_system>();
    system->controller_handle = &handle;
    system->build_layers(&d.shared);
  }
  ~system_rig() {
    if (system) {
      system->destroy_layers();
      system.reset();
    }
    handle.release();
  }
  state_machine& base() { return *system->base; }
  layer_anim_entry* newest(uint32_t layer = 0) {
    controller_layer& l = handle.controller->layers[layer];
    return l.count ? l.tracks[l.count - 1] : nullptr;
  }
  uint32_t tracks(uint32_t layer = 0) { return handle.controller->layers[layer].count; }
  // The newest track's start (seconds) and blend (seconds) on the layer.
  float start_seconds(uint32_t layer = 0) {
    layer_anim_entry* t = newest(layer);
    return t->phase * track_length(t);
  }
  float blend_seconds(uint32_t layer = 0) {
    layer_anim_entry* t = newest(layer);
    return (t->window_end - t->window_start) * track_length(t);
  }
  uint32_t state_name() { return system->base->current_state ? system->base->current_state->name : 0; }
  void go(const char* state_name) { system->base->force_request(h(state_name), 0); }
  void frame(float dt = 1.0f / 30.0f) { system->frame_update(dt, false); }
};

}  // namespace als_frame_test
