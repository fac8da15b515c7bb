#pragma once
// Real actors with real logic systems, for tests that run them as the game
// does: a pack holding the demo walker's skeleton and animations (a merged
// package), its animation logic definition (".ALS", type 84) and an entity
// container of walkers, loaded through the resource handlers. The container
// brings the walkers to life and files them in one region of the fake world;
// each walker's set-up makes its logic system from the definition its key
// names (the actor's own creation path); frames go through the world frame's
// animation step (animation_frame_advance, with the logic systems' pass and
// the animation jobs), inline or with job workers.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "anim/als/definition/als_definition_test_support.h"
#include "anim/als/machine/als_event_raise.h"
#include "anim/als/frame/als_frame_registry.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/animation_logic_system.h"
#include "anim/jobs/animation_frame.h"
#include "anim/controller/animation_controller.h"
#include "anim/controller/controller_anim_source.h"
#include "anim/jobs/animation_jobs.h"
#include "anim/jobs/animation_jobs_test_support.h"
#include "anim/nal.h"
#include "common/game_clock.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/scene_entity_container.h"
#include "entity/model/entity_test_support.h"
#include "fixtures/ai_data/demo_actor_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "fixtures/city/scene_entity_container_writer.h"
#include "resources/handlers/resource_handlers.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/streaming/pack_streaming.h"

namespace als_actor_test {

inline uint32_t h(const char* text) { return compute_string_hash(text); }

// A walker of the container: its name, where it stands, and the logic its
// key names (the demo's by default; a name the pack lacks gives none).
struct walker_desc {
  std::string name;
  float x = 0.0f;
  float z = 0.0f;
  std::string logic = demo_actor_logic;
  bool with_ai = false;  // an AI holder naming the pack's "walker_ai"
};

// What the pack holds beside the walkers.
struct pack_desc {
  als_definition_desc logic = demo_actor_logic_desc();
  // The definition's bytes as they go into the pack (the written image when
  // empty); damaged-data tests replace them.
  std::vector<uint8_t> logic_bytes;
};

// The fake AI area's core: its flag word, and whether the place-in-car
// command has put its actor in a vehicle.
struct fake_ai_core {
  uint32_t flags = 0;
  bool in_vehicle = false;
};
inline fake_ai_core* fake_core_of(const actor* a) { return reinterpret_cast<fake_ai_core*>(a->get_ai_core()); }

class actor_world : public entity_test::world_fixture {
 public:
  void SetUp() override {
    world_fixture::SetUp();
    platform::game_clock_set_driven(true, 1000000000);
    als_bind_definition_classes();
    resource_handler_table_reset();
    install_als_definition_resource_handler();
    nal_init();
    region_ = test_district{};

    resource_handler_services handlers = {};
    scene_entity_container_fill_services(handlers);
    handlers.region_of_pack = [](uint32_t) -> void* { return &the_world()->region_; };
    handlers_.emplace(resource_handler, handlers);

    scene_entity_world_services world = {};
    world.add_to_pack_group = [](worldly_pack_slot*, entity_base* e) { the_world()->entities_.push_back(e); };
    world.current_act = [] { return 0u; };
    world.destroy_entity = [](entity_base* e) { e->release_members(); };
    scene_world_.emplace(scene_entity_world, world);

    pack_streaming_services lists = pack_streaming();
    lists.take_entity_list = [](worldly_pack_slot*) -> void* { return &the_world()->entities_; };
    lists.entity_list_step = [](pack_entity_list* list, worldly_pack_slot*, time_budget*) {
      for (entity_base* e : the_world()->entities_) e->release_members();
      the_world()->entities_.clear();
      list->state = progress_finished;
      return false;
    };
    lists_.emplace(pack_streaming, lists);

    actor_ai_services ai = actor_ai();
    ai.create_core = [](void*, void*, actor*) { return reinterpret_cast<ai_core*>(new fake_ai_core()); };
    ai.destroy_core = [](ai_core* core) { delete reinterpret_cast<fake_ai_core*>(core); };
    ai_.emplace(actor_ai, ai);

    // As the game installs them.
    install_animation_controller_services();
    current() = this;
  }

  void TearDown() override {
    unload();
    current() = nullptr;
    animation_manager_clear();
    actor_anim.reset();
    ai_.reset();
    lists_.reset();
    scene_world_.reset();
    handlers_.reset();
    resource_handler_table_reset();
    platform::game_clock_set_driven(false);
    world_fixture::TearDown();
  }

  // The pack with the walkers, loaded: the walkers stand in the region, each
  // with the logic system its key names.
  void load(const std::vector<walker_desc>& walkers, const pack_desc& p = {}) {
    pack_writer w;
    apk_writer animations;
    add_demo_actor_animations(animations);
    w.add("walkers_renderer", 25, animations.build(), true);
    std::vector<uint8_t> logic = p.logic_bytes.empty() ? als_write_definition(p.logic) : p.logic_bytes;
    w.add(std::string(demo_actor_logic) + ".ALS", demo_actor_logic_type, logic);
    w.add("walker_ai.TXT", 3, text_resource_image("walker_ai"));
    scene_entity_container_contents contents;
    for (const walker_desc& d : walkers) {
      entity_image_contents c;
      c.class_name = "actor";
      c.id = h(d.name.c_str());
      c.flags = entity_base::flag_visible;
      c.name = d.name;
      c.position[0] = d.x;
      c.position[2] = d.z;
      make_demo_walker(c, d.logic.c_str());
      if (d.with_ai) {
        c.ai_holder = true;
        c.ai_name = h("walker_ai");
        c.ai_type = 3;
      }
      contents.add(c);
    }
    pack_add_scene_entity_container(w, "walkers.ENS", contents);
    pack_ = std::make_unique<pack_test::loaded_pack>(w);
    ASSERT_NE(pack_->slot.directory, nullptr);
    pack_->load_in_steps();
    ASSERT_EQ(entities_.size(), walkers.size()) << "every walker came alive";
  }

  void unload() {
    if (!pack_) return;
    pack_->unload_in_steps();
    pack_.reset();
  }

  actor* walker(size_t i) { return i < entities_.size() ? static_cast<actor*>(entities_[i]) : nullptr; }
  // The walker of that name, or null when it has gone.
  actor* walker_named(const char* name) {
    std::lock_guard<std::mutex> guard(entities_mutex_);
    for (entity_base* e : entities_)
      if (e->id == h(name)) return static_cast<actor*>(e);
    return nullptr;
  }
  // Destroys a walker as the world does (from any thread): out of the
  // pack's list, then released.
  void destroy(actor* a) {
    {
      std::lock_guard<std::mutex> guard(entities_mutex_);
      auto it = std::find(entities_.begin(), entities_.end(), a);
      if (it == entities_.end()) return;
      entities_.erase(it);
    }
    a->release_members();
  }

  // One world frame's animation step, after the frame's moved entities are
  // processed as the world frame does.
  void frame(float dt = 1.0f / 30.0f) {
    moved_entity_list_process();
    animation_step_done = false;
    animation_frame_advance(dt);
    animation_step_done = true;
  }

  static uint32_t state_of(const actor* a) {
    const als::animation_logic_system* s = a ? a->get_als() : nullptr;
    const als::base_state_machine* base = s ? s->get_base_state_machine() : nullptr;
    if (!base || !base->get_current_state()) return 0;
    string_hash name;
    return base->get_state_name(&name)->value;
  }
  // Where the actor stands now (its world transform's position; the actor's
  // own answer is the place it stood when the moved entities were last
  // processed).
  static vector3d position_of(const actor* a) {
    vector3d p;
    a->entity_base::get_abs_position(p);
    return p;
  }

  static actor_world*& current() {
    static actor_world* w = nullptr;
    return w;
  }
  static actor_world* the_world() { return current(); }

  test_district region_;
  std::vector<entity_base*> entities_;
  std::mutex entities_mutex_;
  std::unique_ptr<pack_test::loaded_pack> pack_;
  std::optional<scoped_install<resource_handler_services>> handlers_;
  std::optional<scoped_install<scene_entity_world_services>> scene_world_;
  std::optional<scoped_install<pack_streaming_services>> lists_;
  std::optional<scoped_install<actor_ai_services>> ai_;
};

}  // namespace als_actor_test
