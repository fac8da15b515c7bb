// The damage update and the damage job on the answers the game installs:
// the AI's damaged flag cleared a frame later, the break sound of a
// destroyed entity, a dead body's physics stopped and what rested on it
// woken, and an explosion pushed into the physics and blasting the victims
// the radius query finds, the heroic ones with the heroic reaction.

#include "app/combat_links/damage_frame_link.h"
#include "interfaces/base/interfaces_game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "audio/game_sound_objects.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/entity_image.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/kinds/vehicle.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/packs/byte_writer.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/interfaces/interface_writer_vehicle.h"
#include "fixtures/scripts/script_test_natives.h"
#include "interfaces/damage/damage_frame.h"
#include "interfaces/damage/damage_interface.h"
#include "interfaces/damage/damage_queries.h"
#include "interfaces/damage/damage_services.h"
#include "interfaces/effects/ise_effect_services.h"
#include "interfaces/effects/ise_interface.h"
#include "interfaces/physical/physical_interface_physics.h"
#include "interfaces/runtime/entity_interface_test_support.h"
#include "interfaces/script_data_interface.h"
#include "interfaces/sound/sound_interface.h"
#include "interfaces/vehicle/vehicle_damage.h"
#include "physics/collision/entities/entity_grid.h"
#include "physics/game/physics_world.h"
#include "physics/game/props/prop_scene_test_support.h"
#include "script/calls/script_calls.h"
#include "script/calls/script_executable_services.h"
#include "script/calls/script_thread_spawn.h"
#include "script/executable/script_executable_format.h"
#include "script/script_scene_test_support.h"
#include "world/weapons/frame/damage_job.h"
#include "wwise/wwise_control.h"

namespace {

// What the link answers, set over the table in force (as the game's one
// installer sets it with the other links' answers).
void install_damage_frame_answers() {
  // The table is copied, filled and put back whole, so entries that damage_frame_answers does not
  // assign keep what an earlier install gave them.
  interfaces_game_services s = interfaces_game();
  damage_frame_answers(s);
  interfaces_game.install(s);
}

}  // namespace


namespace {

uint32_t h(const char* text) { return compute_string_hash(text); }

// ---- the damage update on plain actors ----

ai_flag_set* g_basic_flags = nullptr;

// An actor that can be given an AI core with a basic module, and drops it
// before it goes.
class guard : public actor {
 public:
  // The position is set before anything is placed or queried, because the fixtures build their
  // damage interfaces and grid boxes around it.
  explicit guard(const vector3d& at) : actor(string_hash("guard"), 0) {
    set_abs_position(at);
    flags |= flag_visible;
  }
  // The pointer leads into the guard's own holder member. It is dropped here, before the members
  // and then the actor base are destroyed, so the base destructor never sees a holder that is
  // already gone.
  ~guard() override { ai_holder = nullptr; }
  void give_ai() {
    // Bit 36 lies beyond a 32-bit int, so the one that is shifted has to be 64 bits wide.
    core.module_mask |= 1ull << 36;
    holder.core = &core;
    ai_holder = &holder;
  }
  // Both live inside the guard, so the pointers set by give_ai last as long as it does and a guard
  // must not be moved or copied afterwards; the fixtures hold guards by unique_ptr for that. The
  // leading :: on the next member is needed because the inherited ai_holder pointer hides the type
  // of the same name.
  ai_core core;
  ::ai_holder holder{};
};

// Each test adds guards, sets the damage flags by hand as a hit would, and steps frame_advance
// itself, so the frame on which an answer is called can be observed exactly.
class DamageFrameLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_damage_frame_answers();
    // The recorded sound calls outlive a test, so they are emptied here and a test reads just its
    // own posts.
    sound_object_calls_clear();
  }
  // The answers and the flag lookup go first, then the guards, and the world fixture last, so the
  // guards are destroyed while the world they were made in still stands.
  void TearDown() override {
    interfaces_game.reset();
    ai_set_basic_flags_lookup(nullptr);
    g_basic_flags = nullptr;
    actors.clear();
    world_fixture::TearDown();
  }
  // The new guard is the last of actors, which is how the tests reach the owner of the interface
  // they get back. A later add changes what actors.back() means, though the earlier guards stay
  // where they are in memory.
  damage_interface* add(const vector3d& at) {
    actors.push_back(std::make_unique<guard>(at));
    guard* g = actors.back().get();
    damage_interface* d = create_damage_interface_on_demand(g);
    d->set_owner(g);
    return d;
  }
  std::vector<std::unique_ptr<guard>> actors;
};

TEST_F(DamageFrameLink, TheAiDamagedFlagIsClearedTheFrameAfterTheHit) {
  ai_flag_set flags;
  flags.built = 1;  // no defaults to fill in
  g_basic_flags = &flags;
  // The lookup captures nothing, so the flag set reaches it through a global. It ignores the core
  // it is asked about and gives every core the same set, which lets the second half of the test
  // show that an actor without a core leaves that set alone.
  ai_set_basic_flags_lookup([](ai_core*) { return g_basic_flags; });
  damage_interface* d = add({0, 0, 0});
  actors.back()->give_ai();

  flags.set(105, true);  // as the damage path leaves it
  // The hit is one frame old only after the first advance. That advance keeps flag 105 and the
  // second clears it, so anything reading the flag during the frame of the hit still finds it set.
  d->flags |= damage_interface::flag_damaged_this_frame;
  d->frame_advance(0.1f);
  EXPECT_TRUE(flags.get(105)) << "kept through the frame of the hit";
  d->frame_advance(0.1f);
  EXPECT_FALSE(flags.get(105));

  // Without AI the flag set is not the actor's to touch.
  damage_interface* other = add({5, 0, 0});
  flags.set(105, true);
  // Setting the last-frame flag directly puts this interface where the first one stood before its
  // second advance, so a single step reaches the point where the flag would be cleared.
  other->flags |= damage_interface::flag_damaged_last_frame;
  other->frame_advance(0.1f);
  EXPECT_TRUE(flags.get(105));
}

TEST_F(DamageFrameLink, ADestroyedEntityPostsBreakThroughItsSoundInterface) {
  damage_interface* d = add({0, 0, 0});
  // The sound interface has to exist before the advance: post_sound_event looks for one and does
  // nothing when the entity has none.
  sound_interface* s = create_sound_interface_on_demand(actors.back().get());
  s->set_owner(actors.back().get());
  d->flags |= damage_interface::flag_destroy_pending;
  d->frame_advance(0.1f);

  // Posts are filtered by this interface's sound object, and the whole list is compared, so a
  // second "break" or another event on the same object would fail the test as well.
  std::vector<uint32_t> posted;
  for (const sound_object_call& c : sound_object_calls())
    if (c.kind == sound_object_call::post && c.object == s->object_id) posted.push_back(c.name);
  EXPECT_EQ(posted, std::vector<uint32_t>{h("break")});
  EXPECT_EQ(s->registered, 1) << "registered on its first post";
}

// ---- a dead body in the physics ----

// Crates (hull bodies) on the test city; the damage interfaces made here are
// freed by hand, since the scene takes its entities apart without their
// destructors.
class DeadBodyPhysics : public ::testing::Test {
 protected:
  // With start off, the crates come without physics records. A record found later was therefore
  // made by the test or by the code under test.
  static prop_scene::desc three_crates() {
    prop_scene::desc d;
    d.crates = 3;
    d.street_every = 0;
    d.start = false;
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    install_damage_frame_answers();
  }
  void TearDown() override {
    interfaces_game.reset();
    // The table is taken off the crate before it is cleared, so nothing can reach it through the
    // crate while its interfaces go. It is deleted only if it carries the runtime mark; any other
    // table is not this fixture's to free.
    for (actor* c : scene.crates) {
      entity_interface_table* table = c->interfaces;
      if (table == nullptr) continue;
      c->interfaces = nullptr;
      table->clear();
      if (table->runtime_mark) delete table;
    }
  }
  prop_scene::scene scene{three_crates()};
};

TEST_F(DeadBodyPhysics, TheBodyStopsAndWhatRestedOnItIsWoken) {
  actor* body = scene.crates[0];
  actor* resting = scene.crates[1];
  actor* apart = scene.crates[2];
  // The position is read before anything moves, and both other crates are placed relative to it:
  // one 0.7 above the body, one 3.0 to its side at the same height.
  const vector3d at = scene.position(body);
  // Sunk a little into the body, so it touches the body's sphere; the third
  // lies beside the query.
  prop_scene::scene::move(resting, vector3d(at.x, at.y + 0.7f, at.z));
  prop_scene::scene::move(apart, vector3d(at.x + 3.0f, at.y, at.z));
  const vector4 still(0, 0, 0, 0);
  // Mode 3 with zero velocity gives the body a record without setting it in motion, so the crates
  // stay where they were put.
  ASSERT_NE(phys_entity_start(body, 3, &still, 0.0f, nullptr), nullptr);
  // This flag marks an entity that has its own body. wake_resting_on passes over entities that
  // carry it, and the resting crate is left without it so that it can be picked up.
  body->flags2 |= entity_flags2_has_body;
  // Without this check, a record left on the resting crate from before would make the later
  // expectation pass without any waking.
  ASSERT_EQ(phys_entity_map_find(resting), nullptr);

  damage_interface* d = create_damage_interface_on_demand(body);
  d->set_owner(body);
  // A pending death is handled in the next frame_advance. That one step hides the body, stops its
  // physics through stop_body_physics and wakes its neighbours through wake_resting_on.
  d->flags |= damage_interface::flag_death_pending;
  d->frame_advance(1.0f / 30);

  EXPECT_FALSE(body->flags & entity_base::flag_visible);
  EXPECT_EQ(phys_entity_map_find(body), nullptr) << "the body's record is destroyed";
  EXPECT_NE(phys_entity_map_find(resting), nullptr) << "the crate on it falls";
  EXPECT_EQ(phys_entity_map_find(apart), nullptr);
}

// ---- a full record pool takes back an explosion's record ----

// The game's own answers: the physical interfaces' eviction and the damage
// frame's record drop. With every physics record held, a new prop start
// takes the oldest explosion's record and gets one; the explosion's entity
// goes only when the list is next walked.
class EvictedExplosion : public ::testing::Test {
 protected:
  // The count is one more than the pool holds: crates 0 to 191 take all 192 records, and crate 192
  // is left to ask for one when none is free.
  static prop_scene::desc full_pool() {
    prop_scene::desc d;
    d.crates = 193;
    d.street_every = 0;
    d.start = false;
    return d;
  }
  void SetUp() override {
    ASSERT_TRUE(scene.ok());
    install_damage_frame_answers();
    scene_entity_world_services w = scene_entity_world();
    // Destruction is replaced by a recorder, so the test can tell when the explosion's entity is
    // given up while the crate itself stays intact for further use.
    w.destroy_entity = [](entity_base* e) { destroyed.push_back(e); };
    world_.emplace(scene_entity_world, w);
    interfaces_.emplace(phys_interface_hooks, physical_interface_physics_services());
  }
  void TearDown() override {
    explosion_list_clear();
    interfaces_.reset();
    world_.reset();
    interfaces_game.reset();
    // The list is static and would carry over into the next test, and it is emptied last, after
    // the steps above that could still add to it.
    destroyed.clear();
  }
  prop_scene::scene scene{full_pool()};
  std::optional<scoped_install<scene_entity_world_services>> world_;
  std::optional<scoped_install<phys_interface_services>> interfaces_;
  // Static because the recorder is a lambda without captures and cannot reach the fixture object.
  static inline std::vector<entity_base*> destroyed;
};

TEST_F(EvictedExplosion, ANewPropTakesTheOldestExplosionsRecord) {
  const vector4 still(0, 0, 0, 0);
  for (uint32_t i = 0; i < 192; ++i) ASSERT_NE(phys_entity_start(scene.crates[i], 3, &still, 0.0f, nullptr), nullptr);
  ASSERT_TRUE(g_phys_entity_records.full());
  actor* blown = scene.crates[5];
  destroy_info info{};
  // The explosion is built by hand, without a source, and tied to a crate that already holds a
  // record. Once pushed it belongs to the explosion list, so the test never deletes it. Being
  // alone in the list, it is the oldest whatever its age.
  auto* x = new explosion(nullptr, info, vector3d(0, 0, 0), 1.0f);
  x->spawned = blown->handle;
  x->age = 2.0f;
  explosion_list_push(x);

  actor* late = scene.crates[192];
  // The pool was full just before, so a record here can only come from one that was given up.
  // Afterwards all 192 are held again and the explosion list is empty, which is why the last start
  // in this test fails.
  EXPECT_NE(phys_entity_start(late, 3, &still, 0.0f, nullptr), nullptr) << "the explosion gave its record up";
  EXPECT_EQ(phys_entity_map_find(blown), nullptr);
  EXPECT_EQ(explosion_list(), nullptr) << "the explosion left the list";
  EXPECT_TRUE(destroyed.empty()) << "its entity waits for the list's next walk";
  // No time passes and the callback declines everything; the walk itself is what hands the waiting
  // entity to destroy_entity.
  explosion_list_advance(0.0f, [](explosion*, float) { return false; });
  EXPECT_EQ(destroyed, std::vector<entity_base*>{blown});

  // Nothing left to give up: a further start gets nothing.
  EXPECT_EQ(phys_entity_start(blown, 3, &still, 0.0f, nullptr), nullptr);
}

// ---- explosions ----

struct template_store {
  // Held at namespace level because the template lookup is a lambda without captures; the same
  // goes for the list pointer below.
  std::unique_ptr<fixture_buffer> image;
} g_templates;
world_entity_list* g_list = nullptr;

// A test places victims in the entity grid, queues an explosion at (0, 0, 20) and runs one
// damage_frame_advance. That step makes the "burst" entity from the template, pushes it into the
// physics through the installed answers and damages what lies within the blast radius of 5.
class ExplosionLink : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    bind_interface_mash_classes();
    register_mash_classes();
    damage_interface_services_install();
    install_damage_frame_answers();
    // As with the interfaces' table, the world's table is copied first, so entries that the link
    // does not fill are kept.
    world_game_services answers = world_game();
    damage_job_answers(answers);
    job_answers.emplace(world_game, answers);
    entity_image_contents c;
    c.id = h("template_id");
    c.flags = entity_base::flag_visible;
    g_templates.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    entity_world_services s = entity_world();
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      // Just "burst" has a template, the name queue_explosion puts into the replacement; any other
      // name is reported as not found.
      if (name != h("burst")) return false;
      *image = g_templates.image->data();
      *size = g_templates.image->size();
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    g_list = &list;
    scene_entity_world_services w = scene_entity_world();
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(g_list, e); };
    world_.emplace(scene_entity_world, w);
    camera = std::make_unique<entity>(string_hash("camera"), 0u);
    // The test's list and camera go into a copy of the game state, and the scoped object puts that
    // copy in force until the tear-down.
    game_state_record with_list = g_game_state;
    with_list.world_entities = g_list;
    with_list.current_camera = camera.get();
    world_record_.emplace(with_list);
    source = std::make_unique<guard>(vector3d(0, 0, 20));
  }
  void TearDown() override {
    explosion_list_clear();
    while (!list.entities.empty()) world_destroy_entity(&list, list.entities.back());
    // The grid refers to the entities placed in it, so it is emptied before the victims, cars and
    // source are destroyed.
    the_entity_grid().clear();
    victims.clear();
    // Cars are not deleted. Their members are released first, and the image buffers they were
    // created from are freed afterwards.
    for (vehicle* v : cars) v->release_members();
    cars.clear();
    car_images.clear();
    source.reset();
    // The game state still points at the camera here, so the pointer is cleared before the camera
    // is destroyed.
    g_game_state.current_camera = nullptr;
    camera.reset();
    world_record_.reset();
    world_.reset();
    // The destroy answer reads this global, so it is cleared only after that answer has been taken
    // out.
    g_list = nullptr;
    job_answers.reset();
    interfaces_game.reset();
    damage_interface_services_remove();
    damage_victim_list_free();
    world_fixture::TearDown();
    g_templates.image.reset();
  }
  // A victim starts at 1000 of 1000 hit points, so anything lower shows that it was hit. It gets a
  // box reaching 0.5 each way in the grid, which is where the blast's radius query looks for it.
  damage_interface* victim(const vector3d& at) {
    victims.push_back(std::make_unique<guard>(at));
    guard* g = victims.back().get();
    damage_interface* d = create_damage_interface_on_demand(g);
    d->set_owner(g);
    d->hit_points.set_maximum(1000);
    d->hit_points.set(1000);
    the_entity_grid().place(g, vector3d(at.x - 0.5f, at.y - 0.5f, at.z - 0.5f),
                            vector3d(at.x + 0.5f, at.y + 0.5f, at.z + 0.5f));
    return d;
  }
  // The two reaction strengths differ, 3 and 7, so a victim's recorded reaction shows which one
  // was picked. The explosion is owned by the list once it is pushed, and the returned pointer
  // serves for looking at it only while it stays there.
  explosion* queue_explosion(uint32_t instigator = 0) {
    destroy_info info{};
    info.attacker = instigator;
    info.replacement.name = h("burst");
    info.replacement.launch[explosion_setting_hold_time] = 1.0f;
    info.replacement.launch[explosion_setting_fade_time] = 1.0f;
    info.replacement.launch[explosion_setting_keep_radius] = 100.0f;
    info.replacement.launch[explosion_setting_cull_radius] = 1000.0f;
    info.replacement.launch[explosion_setting_blast_radius] = 5.0f;
    info.replacement.launch[explosion_setting_blast_damage] = 40.0f;
    info.replacement.launch[explosion_setting_reaction_strength] = 3.0f;
    info.replacement.launch[explosion_setting_heroic_reaction_strength] = 7.0f;
    auto* x = new explosion(source.get(), info, vector3d(0, 0, 20), 1.0f);
    explosion_list_push(x);
    return x;
  }

  // A shown test car with two breakable parts, damageable and in the grid.
  vehicle* car(const vector3d& at) {
    vehicle_image_fields fields;
    fields.flags = entity_base::flag_visible;
    fields.position[0] = at.x;
    fields.position[1] = at.y;
    fields.position[2] = at.z;
    // The buffer is stored before the car is created from it and has to outlive the car, so it is
    // kept until the tear-down.
    car_images.push_back(
        std::make_unique<fixture_buffer>(conglomerate_image_write(vehicle_image(vehicle_test_car_members(4), fields))));
    fixture_buffer& b = *car_images.back();
    entity_base* e = create_entity_from_image(0, &b[0], b.size(), nullptr, nullptr, 0);
    if (e == nullptr || !e->is_vehicle()) return nullptr;
    auto* v = static_cast<vehicle*>(e);
    cars.push_back(v);
    // The fourth letter tells front from back: "winfl" has 'f' there and is paired with "winfr",
    // while "winbl" has 'b' and is paired with "winbr". Parts and partners are filled in step, so
    // the same index in both lists names a pair.
    for (const char* names : {"winfl", "winbl"}) {
      v->parts.push_back(member(v, names));
      v->partners.push_back(member(v, names[3] == 'f' ? "winfr" : "winbr"));
    }
    // The car starts out whole, so a part found hidden later was broken by the blast.
    vehicle_repair_all_parts(v);
    damage_interface* d = create_damage_interface_on_demand(v);
    d->set_owner(v);
    d->hit_points.set_maximum(1000);
    d->hit_points.set(1000);
    the_entity_grid().place(v, vector3d(at.x - 1, at.y - 1, at.z - 1), vector3d(at.x + 1, at.y + 1, at.z + 1));
    return v;
  }
  static entity_base* member(vehicle* v, const char* name) {
    return v->get_member_entity(v->find_member_index(compute_string_hash(name)));
  }

  world_entity_list list;
  std::vector<std::unique_ptr<fixture_buffer>> car_images;
  std::vector<vehicle*> cars;
  std::optional<scoped_install<scene_entity_world_services>> world_;
  std::optional<scoped_game_state> world_record_;  // the world list and the camera of the tests
  std::optional<scoped_install<world_game_services>> job_answers;
  std::unique_ptr<entity> camera;
  std::unique_ptr<guard> source;
  std::vector<std::unique_ptr<guard>> victims;
};

// Measured from the centre at (0, 0, 20), the victims stand at 1, 2, 10 and 1. With a radius of 5,
// distance spares only the third, and the fourth is in range but already dead.
TEST_F(ExplosionLink, TheBurstGetsItsPhysicsRecordAndBlastsTheVictimsInRange) {
  damage_interface* near = victim({1, 0, 20});
  damage_interface* heroic = victim({0, 2, 20});
  // This has to come before the next victim is added, because victims.back() is the heroic one
  // only until then.
  create_script_data_interface_on_demand(victims.back().get())
      ->set_string(string_hash("hit_react_group"), "heroic", 0);
  damage_interface* far = victim({0, 0, 30});
  damage_interface* dead = victim({-1, 0, 20});
  dead->hit_points.set(0);
  dead->overkill.set(0);

  sound_interface* sound = create_sound_interface_on_demand(source.get());
  sound->set_owner(source.get());
  // The first post registers the sound object, so the source has something to stop when the blast
  // calls stop_all_sounds.
  sound->post_event(h("engine_loop"), false);
  ASSERT_EQ(sound->registered, 1);

  explosion* x = queue_explosion();
  damage_frame_advance(1.0f / 30);
  ASSERT_NE(x->spawned, 0u);
  const std::vector<AkGameObjectID> stopped = wwise_control_stop_all_calls();
  EXPECT_NE(std::find(stopped.begin(), stopped.end(), AkGameObjectID(sound->object_id)), stopped.end())
      << "the source's sounds stop with the blast";
  keld_base* made = entity_from_handle(x->spawned);
  ASSERT_NE(made, nullptr);
  const phys_entity_record* record = phys_entity_map_find(static_cast<entity_base*>(made));
  ASSERT_NE(record, nullptr) << "the push gives the burst its physics record";
  // apply_force hands its mode straight to the physics start, so the record shows the mode the
  // damage job asked for.
  EXPECT_EQ(record->mode, 3u);

  EXPECT_LT(near->hit_points.current, 1000);
  EXPECT_LT(heroic->hit_points.current, 1000);
  EXPECT_EQ(far->hit_points.current, 1000) << "beyond the blast radius";
  EXPECT_EQ(dead->hit_points.current, 0);
  EXPECT_EQ(near->last_damage.reaction_a_entries[0][0], 3.0f);
  EXPECT_EQ(heroic->last_damage.reaction_a_entries[0][0], 7.0f) << "the heroic group's reaction";
  EXPECT_EQ(heroic->last_damage.reaction_a_entries[1][0], 7.0f);
}

// The instigator is spared; the destroyed source, still standing at the
// centre, is not, and is thrown straight up.
TEST_F(ExplosionLink, TheInstigatorIsSparedAndAVictimAtTheCentreIsThrownUp) {
  damage_interface* instigator = victim({1, 0, 20});
  damage_interface* bystander = victim({0, 0, 22});
  damage_interface* centre = create_damage_interface_on_demand(source.get());
  centre->set_owner(source.get());
  centre->hit_points.set_maximum(1000);
  centre->hit_points.set(1000);
  // The source is not made by victim(), so it is placed in the grid by hand, with the same box of
  // 0.5 each way.
  the_entity_grid().place(source.get(), vector3d(-0.5f, -0.5f, 19.5f), vector3d(0.5f, 0.5f, 20.5f));

  queue_explosion(victims.front()->handle);
  damage_frame_advance(1.0f / 30);

  EXPECT_EQ(instigator->hit_points.current, 1000);
  EXPECT_LT(centre->hit_points.current, 1000);
  // One stands at the centre and the other 2 away, yet both lose the same amount: inside the
  // radius the damage does not fall off with distance.
  EXPECT_EQ(bystander->hit_points.current, centre->hit_points.current);
  // A victim exactly at the centre gives no direction away from it, so straight up is used. The
  // bystander's offset is (0, 0, 2), which at unit length is (0, 0, 1).
  const vector3d& up = centre->last_damage.direction;
  EXPECT_EQ(up.x, 0.0f);
  EXPECT_EQ(up.y, 1.0f);
  EXPECT_EQ(up.z, 0.0f);
  EXPECT_FLOAT_EQ(bystander->last_damage.direction.z, 1.0f);
}

TEST_F(ExplosionLink, AVehicleInTheBlastHasEveryPartBroken) {
  vehicle* v = car({2, 0, 20});
  ASSERT_NE(v, nullptr);
  // The second car stands 20 from the centre, outside the radius of 5, and shows that the breaking
  // is confined to vehicles the blast reaches.
  vehicle* beyond = car({0, 0, 40});
  ASSERT_NE(beyond, nullptr);
  queue_explosion();
  damage_frame_advance(1.0f / 30);
  for (const char* part : {"winfl", "winbl"}) {
    EXPECT_FALSE(member(v, part)->flags & entity_base::flag_visible) << part;
    EXPECT_TRUE(member(beyond, part)->flags & entity_base::flag_visible) << part;
  }
  EXPECT_TRUE(member(v, "winfr")->flags & entity_base::flag_visible) << "the broken partner shows";
}

// ---- the made entity's own script ----

// "wreck" knows the callback and records the entity it is given; "plain"
// does not.
const char* const pristine_source = R"asm(
executable pristine_scripts
native record 0 2
object wreck size=4
function wreck(entity) args=8 ctor
  return
function set_pristine_entity_callback(entity) args=8
  push.1 local -4
  call_native native record
  return
object plain size=4
function plain(entity) args=8 ctor
  return
)asm";

// The scripts are assembled and run for real: the callback calls a test native that records its
// argument, so a test sees which entity handle reached the script.
class PristineCallback : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string failed = scene.start(pristine_source, "pristine_scripts");
    ASSERT_TRUE(failed.empty()) << failed;
    resource_key key;
    ASSERT_TRUE(acquire_script_executable("pristine_scripts", &key, nullptr));
    // Remembered because the tear-down also runs when the set-up stops early, and the executable
    // may be released only if it was acquired.
    acquired = true;
    install_damage_frame_answers();
    world_game_services answers = world_game();
    damage_job_answers(answers);
    job_answers.emplace(world_game, answers);
    original = std::make_unique<actor>(string_hash("intact"), 0);
    script_test_native_calls().clear();
  }
  void TearDown() override {
    interfaces_game.reset();
    for (auto& m : made) {
      // Script threads are killed and the instance detached while the actor still exists, and
      // before the executable is released and the scene stopped.
      if (m->extension != nullptr && m->extension->entity_script != nullptr) {
        script_thread_kill(m->extension->entity_script, false);
        m->extension->entity_script = nullptr;
      }
    }
    made.clear();
    original.reset();
    if (acquired) release_script_executable("pristine_scripts", nullptr);
    scene.stop();
  }
  actor* make_with_script(const char* object) {
    made.push_back(std::make_unique<actor>(string_hash("made"), 0));
    actor* a = made.back().get();
    vm_thread* constructor = nullptr;
    script_instance* instance =
        script_thread_spawn_by_name(object, script_find_object(h(object), "pristine_scripts"), &constructor, a,
                                    script_stack_mode_by_function);
    EXPECT_NE(instance, nullptr) << object;
    // The constructor thread takes the entity as its argument and is run to its end at once, so
    // the instance is ready before it is attached to the actor.
    if (constructor != nullptr) {
      script_thread_push_entity(constructor, a);
      script_thread_run_now(constructor);
    }
    // pristine_entity_callback finds the script through the actor's extension, so the extension is
    // made if there is none yet.
    a->ensure_extension()->entity_script = instance;
    return a;
  }
  // Reading also empties the record, so each call returns what was recorded since the one before.
  std::vector<uint32_t> recorded() {
    std::vector<uint32_t> out;
    for (const script_test_native_call& c : script_test_native_calls()) out.push_back(c.argument);
    script_test_native_calls().clear();
    return out;
  }

  script_test_scene scene;
  bool acquired = false;
  std::unique_ptr<actor> original;
  std::vector<std::unique_ptr<actor>> made;
  std::optional<scoped_install<world_game_services>> job_answers;
};

TEST_F(PristineCallback, TheMadeEntitysScriptIsToldAtOnceWhatItStandsIn) {
  world_game().pristine_entity_callback(make_with_script("wreck"), original.get());
  EXPECT_EQ(recorded(), std::vector<uint32_t>{original->handle});

  // For "plain" the signature finds no function and no thread is spawned; the actor made next has
  // no script instance at all, so the callback returns earlier still.
  world_game().pristine_entity_callback(make_with_script("plain"), original.get());
  made.push_back(std::make_unique<actor>(string_hash("scriptless"), 0));
  world_game().pristine_entity_callback(made.back().get(), original.get());
  EXPECT_TRUE(recorded().empty()) << "without the function, or without a script";
}

}  // namespace
