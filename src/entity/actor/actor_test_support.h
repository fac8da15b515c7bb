// Shared by the actor's tests: stand-ins for the areas above the entity model
// that record what the actor asks of them, and a small collision geometry.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "entity/actor/actor.h"
#include "entity/actor/actor_services.h"
#include "entity/model/entity_test_support.h"

namespace actor_test {

// Stand-in actors are dropped without their destructors: an extension a test
// made for one on the heap (collision ignorance, a render scale, moves) is
// freed here, with its run-time parts.
inline void free_heap_extension(actor* a) {
  // A null actor, one without an extension and one whose extension is not marked as a heap block
  // are left alone, so only memory that came from the heap reaches heap_free. Clearing the pointer
  // and the flag at the end makes a second call on the same actor do nothing.
  if (a == nullptr || a->extension == nullptr || (a->flags2 & actor::flags2_extension_on_heap) == 0) return;
  a->release_extension();
  // The key's pointer is read out of the extension, so it has to go before the extension itself.
  heap_free(a->extension->script_key);  // both plain records
  heap_free(a->extension);
  a->extension = nullptr;
  a->flags2 &= ~actor::flags2_extension_on_heap;
}

// Calls are kept in the order they were made, so a test can check sequence as well as presence.
// The log is shared by every test in the program, and the fixture empties it in SetUp.
inline std::vector<std::string> g_log;
inline void note(const std::string& s) { g_log.push_back(s); }

// A collision geometry of the tests: its kind, flag word, dirty and owned
// bytes and, for a capsule, its ends and radius.
class test_colgeom : public mash_virtual_base {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("actor_test_colgeom");
  using mash_base_class = mash_virtual_base;
  test_colgeom() = default;
  explicit test_colgeom(mash_in_place_t t) : mash_virtual_base(t) {}
  uint32_t get_class_hash() const override { return mash_class_hash; }
  bool derives_from(uint32_t hash) const override {
    return hash == mash_name_hash("collision_geometry") || mash_chain_has<mash_virtual_base>(hash);
  }
  uint32_t get_size() const override { return sizeof(test_colgeom); }

  // The fixture calls this in each SetUp, so the same class hash is registered again for every
  // test.
  static void register_class() {
    test_colgeom scratch;
    mash_class_registry::register_class(&mash_class_hash, &scratch);
  }

  uint32_t kind = 0;
  uint32_t flag_word = 0;
  uint32_t dirty = 0;
  uint32_t owned = 0;
  // The default capsule runs from the origin to one unit up with radius 0.5, so it spans y from
  // -0.5 to 1.5.
  vector3d end_a{0, 0, 0};
  vector3d end_b{0, 1, 0};
  float radius = 0.5f;
};

// These casts hold only for pointers that began as a test_colgeom. A geometry of another type
// passed through the services below would be read with the wrong layout.
inline test_colgeom* geometry(collision_geometry* g) { return reinterpret_cast<test_colgeom*>(g); }
inline const test_colgeom* geometry(const collision_geometry* g) { return reinterpret_cast<const test_colgeom*>(g); }
inline collision_geometry* as_colgeom(test_colgeom* g) { return reinterpret_cast<collision_geometry*>(g); }

inline actor_physics_services physics_services() {
  actor_physics_services s{};
  s.kind = [](const collision_geometry* g) { return geometry(g)->kind; };
  s.flag_word = [](const collision_geometry* g) { return geometry(g)->flag_word; };
  s.set_flag_word = [](collision_geometry* g, uint32_t w) { geometry(g)->flag_word = w; };
  s.is_runtime_owned = [](const collision_geometry* g) { return geometry(g)->owned != 0; };
  s.set_owner = [](collision_geometry*, actor*) { note("colgeom owner"); };
  s.post_unmash = [](collision_geometry*) { note("colgeom post_unmash"); };
  // Release only leaves a note, while destroy leaves a note and frees the object. A test can
  // therefore still read a geometry after its release but not after its destruction.
  s.release = [](collision_geometry*) { note("colgeom release"); };
  s.destroy = [](collision_geometry* g) {
    note("colgeom destroy");
    delete geometry(g);
  };
  // The matrix is dropped and only the dirty mark is kept, which is enough to see that a transform
  // was pushed and later cleared.
  s.set_transform = [](collision_geometry* g, const matrix4x4&) { geometry(g)->dirty = 1; };
  s.clear_dirty = [](collision_geometry* g) { geometry(g)->dirty = 0; };
  s.radius = [](const collision_geometry* g) { return geometry(g)->radius; };
  // The centre is fixed and does not follow the ends. The default capsule's midpoint is (0, 0.5,
  // 0), so a result built on (0, 1, 0) shows that this service was asked.
  s.local_centre = [](const collision_geometry*, vector3d& out) { out = vector3d(0, 1, 0); };
  s.capsule = [](const collision_geometry* g, vector3d& a, vector3d& b, float& r) {
    a = geometry(g)->end_a;
    b = geometry(g)->end_b;
    r = geometry(g)->radius;
  };
  s.updater_post_unmash = [](capsule_updater*) { note("updater post_unmash"); };
  s.updater_is_loaded = [](const capsule_updater*) { return true; };
  s.bind_updater = [](capsule_updater*, actor*) { note("updater bind"); };
  s.release_updater = [](capsule_updater*) { note("updater release"); };
  s.remove_from_world = [](actor*) { note("physics remove"); };
  return s;
}

inline actor_anim_services anim_services() {
  actor_anim_services s{};
  // The returned system is a plain heap int behind a cast. It serves as a distinct non-null
  // address, must not be dereferenced as a real system, and has to come back through destroy_als,
  // which deletes it as an int.
  s.create_als = [](actor*, void*) {
    note("als create");
    return reinterpret_cast<als::animation_logic_system*>(new int(1));
  };
  s.destroy_als = [](als::animation_logic_system* a) {
    note("als destroy");
    delete reinterpret_cast<int*>(a);
  };
  return s;
}

inline actor_ai_services ai_services() {
  actor_ai_services s{};
  s.create_core = [](void*, void*, actor*) {
    note("ai create");
    return reinterpret_cast<ai_core*>(new int(2));
  };
  s.setup_core = [](ai_core*, uint32_t arg) { note("ai setup " + std::to_string(arg)); };
  s.create_slim_controllers = [](ai_core*) { note("ai slim"); };
  s.destroy_core = [](ai_core* c) {
    note("ai destroy");
    delete reinterpret_cast<int*>(c);
  };
  return s;
}

inline actor_script_services script_services() {
  actor_script_services s{};
  // The key and object are logged as comparison results, so a spawn with the name ENX and the
  // object obj reads "script spawn 1 1", and a wrong object reads "script spawn 1 0".
  s.spawn_entity_script = [](actor*, resource_key key, uint32_t object, uint32_t) {
    note("script spawn " + std::to_string(key.name == string_hash("ENX").value) + " " +
         std::to_string(object == string_hash("obj").value));
    return reinterpret_cast<script_instance*>(new int(3));
  };
  s.destroy_instance = [](script_instance* i) {
    note("script destroy");
    delete reinterpret_cast<int*>(i);
  };
  s.unload_executable = [](uint32_t, uint32_t) { note("script unload"); };
  s.pause = [](script_instance*) { note("script pause"); };
  s.unpause = [](script_instance*) { note("script unpause"); };
  return s;
}

// The world fixture with the recording stand-ins installed.
class actor_fixture : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    test_colgeom::register_class();
    // Cleared after the world is set up, so whatever that step may have noted does not show up in
    // the test's log.
    g_log.clear();
    actor_physics.install(physics_services());
    actor_anim.install(anim_services());
    actor_ai.install(ai_services());
    actor_script.install(script_services());
  }
  void TearDown() override {
    actor_physics.reset();
    actor_anim.reset();
    actor_ai.reset();
    actor_script.reset();
    // SetUp installs neither the entity interfaces nor the renderer. They are reset here so that a
    // test which installs its own leaves nothing behind for the next.
    entity_interfaces.reset();
    actor_render.reset();
    world_fixture::TearDown();
  }
};

}  // namespace actor_test
