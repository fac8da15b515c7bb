/*
 * Checks finding, making and destroying entities through the script natives, with two fixtures.
 * The first works on entities built directly by the test; the second sets up a template image, a
 * world list and a calling script instance, so that the natives really create entities and record
 * them. Handles come back as the word a native pushed, and the tests resolve them and compare them
 * with the instance's owned list, newest first. The template source, world list, instance and
 * release hook must all stand before a native is called. Tear-down removes the hook, releases the
 * instance and empties the list before the services go.
 */
#include "natives/entity/entity_lookup_natives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <set>

#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "natives/native_call_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "world/peds/stored_entities.h"

namespace {

class EntityLookupNatives : public entity_test::world_fixture {};

// Any kind of entity answers to its name; an unknown name and a missing
// text give 0.
TEST_F(EntityLookupNatives, AnEntityIsFoundByItsNameWhateverItsKind) {
  entity plain(string_hash("demo_lamp"), 0);
  actor walker(string_hash("demo_walker"), 0);
  const char* name = "slf__find_entity__str__t";
  // An actor and a plain entity are both found by the hash of their name; the last two rows miss,
  // one for an unknown name and one for no text at all.
  const struct {
    const char* text;
    uint32_t found;
  } rows[] = {{"demo_lamp", plain.handle}, {"demo_walker", walker.handle}, {"nobody", 0}, {nullptr, 0}};
  for (const auto& r : rows) {
    const std::vector<uint32_t> out = call_listed_native(entity_lookup_natives(), name, {text_word(r.text)});
    // Stops before out[0] is read if the native pushed nothing.
    ASSERT_EQ(out.size(), 1u);
    // The placeholder is needed because streaming a null character pointer is undefined.
    EXPECT_EQ(out[0], r.found) << (r.text != nullptr ? r.text : "(none)");
  }
}

// Where the destroy hook below leaves the entity it was given; the hook captures nothing, so it
// needs a variable at namespace scope.
entity_base* g_destroyed = nullptr;

// Without a template nothing is made; a live entity is destroyed through
// the world, a stale handle not at all.
TEST_F(EntityLookupNatives, EntitiesAreMadeFromKnownTemplatesOnlyAndDestroyedThroughTheWorld) {
  EXPECT_EQ(call_listed_native(entity_lookup_natives(), "slf__create_entity__str__t", {text_word("no_template")}),
            std::vector<uint32_t>{0});
  EXPECT_EQ(call_listed_native(entity_lookup_natives(), "slf__create_entity__str__str__t",
                               {text_word("no_template"), text_word("MY_ENT")}),
            std::vector<uint32_t>{0});
  scene_entity_world_services s{};
  // Notes the entity without destroying it. The test's entities are locals, whose destructors run
  // at the end of their scope.
  s.destroy_entity = [](entity_base* e) { g_destroyed = e; };
  scoped_install<scene_entity_world_services> world{scene_entity_world, s};
  g_destroyed = nullptr;
  // Outlives the entity it came from: the handle is taken inside the inner scope and no longer
  // resolves after it.
  uint32_t stale = 0;
  {
    entity gone(string_hash("demo_gone"), 0);
    stale = gone.handle;
  }
  call_listed_native(entity_lookup_natives(), "slf__destroy_entity__entity__t", {stale});
  EXPECT_EQ(g_destroyed, nullptr);
  entity doomed(string_hash("demo_doomed"), 0);
  call_listed_native(entity_lookup_natives(), "slf__destroy_entity__entity__t", {doomed.handle});
  EXPECT_EQ(g_destroyed, &doomed);
}

// A world with one template ("thug_template", and the debug obstacle's
// when asked), its own entity list, and a script instance as the caller.
struct template_world {
  // The template lookup hands out a pointer into this buffer, so it must stay alive for as long as
  // a native may create from it.
  std::unique_ptr<fixture_buffer> image;
  // Entities are created into this list through the game state record and destroyed out of it
  // through the world service, so both must name the same list.
  world_entity_list list;
  // Off by default, so both of the debug obstacle native's tries fail until a test turns it on.
  bool obstacle_template = false;
} *g_templates = nullptr;

// Gives each test a world where creation can succeed and an instance to own the results. The hooks
// are captureless and reach the fixture's store through g_templates, which is valid from SetUp
// until TearDown clears it.
class EntityCreationNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    vm_pools_setup();
    g_templates = &store_;
    entity_image_contents c;
    // The image carries an id of its own, yet made entities answer to the id the native passes in,
    // as the MY_GUARD check further down shows.
    c.id = compute_string_hash("template_id");
    store_.image = std::make_unique<fixture_buffer>(entity_image_write(c));
    // Copied after the base SetUp so that the other world services stay as the fixture installed
    // them.
    entity_world_services s = entity_world();
    // Templates are known by name hash. An unknown name returns false with the outputs untouched,
    // and creation then makes nothing.
    s.find_entity_template = [](uint32_t name, uint8_t** image, uint32_t* size, void** slot) {
      const bool known = name == compute_string_hash("thug_template") ||
                         (g_templates->obstacle_template &&
                          name == compute_string_hash("only use this if it is enabled."));
      if (!known) return false;
      *image = g_templates->image->data();
      *size = static_cast<uint32_t>(g_templates->image->size());
      *slot = nullptr;
      return true;
    };
    entity_world.install(s);  // the fixture's tear-down resets it
    scene_entity_world_services w{};
    w.destroy_entity = [](entity_base* e) { world_destroy_entity(&g_templates->list, e); };
    world_.emplace(scene_entity_world, w);
    // spawn_entity_of_type creates into g_game_state.world_entities, which this points at the
    // test's own list.
    world_record_.emplace(game_state_record{.world_entities = &g_templates->list});
    instance_ = static_cast<script_instance*>(script_instance_pool.take());
    // A failure here skips the test body, but TearDown still runs; hence its null check on the
    // instance.
    ASSERT_NE(instance_, nullptr);
    // The pool hands out storage as an untyped pointer, so the instance is initialised by an
    // explicit call before use.
    instance_->construct(0x51, 0, 0);
    install_script_entity_release_hook();
  }
  void TearDown() override {
    // Removed before release_owned, so script_release_entities does not run during tear-down; the
    // loop below destroys whatever is left in the list.
    set_script_owned_release_hook(script_owned_kind_referenced_entities, nullptr);
    if (instance_ != nullptr) {
      instance_->release_owned();
      script_instance_pool.give_back(instance_);
    }
    while (!store_.list.entities.empty()) world_destroy_entity(&store_.list, store_.list.entities.back());
    // Undone in the reverse order of set-up, and only after the list is empty, since destroying
    // entities may still use both.
    world_record_.reset();
    world_.reset();
    g_templates = nullptr;
    world_fixture::TearDown();
  }
  // Calls the native on a thread of the instance; the words it leaves.
  std::vector<uint32_t> call(const char* name, std::initializer_list<uint32_t> args) {
    // Passing the instance makes it the caller that script_native_caller reports, which is how
    // made entities come to be recorded on it.
    return call_listed_native(entity_lookup_natives(), name, std::span<const uint32_t>(args.begin(), args.size()),
                              instance_);
  }
  // For natives that push exactly one word, finders included. On no result it records a failure
  // and returns 0, so the caller never reads an empty vector.
  uint32_t made(const char* name, std::initializer_list<uint32_t> args) {
    const std::vector<uint32_t> out = call(name, args);
    EXPECT_EQ(out.size(), 1u) << name;
    return out.empty() ? 0 : out[0];
  }
  std::vector<uint32_t> owned() const {
    std::vector<uint32_t> out;
    // An instance that has recorded nothing may have no owned table yet; that counts as an empty
    // list.
    if (instance_->owned == nullptr) return out;
    for (const script_owned_node* node = instance_->owned->kinds[script_owned_kind_referenced_entities].first;
         node != nullptr; node = node->next)
      out.push_back(node->object);
    return out;
  }
  // Gives 0 for a handle that does not resolve, so callers check the handle first.
  static uint32_t id_of(uint32_t handle) {
    const entity_base* e = entity_base_from_handle(handle);
    return e != nullptr ? e->id : 0;
  }

  // Declared before the optionals that refer to it, and so destroyed after them.
  template_world store_;
  std::optional<scoped_install<scene_entity_world_services>> world_;
  std::optional<scoped_game_state> world_record_;  // the world list of the tests
  script_instance* instance_ = nullptr;
};

// Every making form: a new entity parked out of the way, marked as made by
// a script and recorded for the calling instance; the one-text forms take
// ids of the "SCRIPT_ENT" family, never the same twice.
TEST_F(EntityCreationNatives, EachFormMakesARecordedScriptEntityUnderAFreshId) {
  // A braced list is evaluated left to right, so the handles stand in the order of making, which
  // the comparison at the end relies on.
  const uint32_t handles[] = {
      made("slf__create_entity__str__t", {text_word("thug_template")}),
      made("slf__create_entity__str__t", {text_word("thug_template")}),
      made("slf__entity__entity__str__t", {text_word("thug_template")}),
      made("slf__create_preregistered_entity__str__t", {text_word("thug_template")}),
  };
  std::set<uint32_t> ids;
  for (uint32_t h : handles) {
    ASSERT_NE(h, 0u);
    const entity_base* e = entity_base_from_handle(h);
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ids.insert(e->id).second) << "an id given twice";
    EXPECT_NE(e->flags & script_created_entity_flag, 0u);
    vector3d at;
    const_cast<entity_base*>(e)->get_abs_position(at);
    // Exact comparison works: -999 has an exact float form and the entity has not moved since it
    // was parked.
    EXPECT_EQ(at.x, -999.0f);
    EXPECT_EQ(at.y, -999.0f);
    EXPECT_EQ(at.z, -999.0f);
  }
  std::vector<uint32_t> recorded = owned();
  // New records go to the front of the owned list, so it reads last made first and is turned round
  // to match the handles.
  std::reverse(recorded.begin(), recorded.end());
  EXPECT_EQ(recorded, std::vector<uint32_t>(std::begin(handles), std::end(handles)));
}

// A name ending in "*" takes the next id of the family before the star;
// without it the id is the name's hash, so a second make of it fails.
TEST_F(EntityCreationNatives, NamedFormsTakeTheNamesIdOrTheNextOfItsFamily) {
  const uint32_t a = made("slf__create_entity__str__str__t", {text_word("thug_template"), text_word("guard*")});
  const uint32_t b = made("slf__entity__entity__str__str__t", {text_word("thug_template"), text_word("guard*")});
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(id_of(a), id_of(b));
  // The starred name does not simply hash the part before the star; the family hands out a
  // numbered or otherwise distinct id.
  EXPECT_NE(id_of(a), compute_string_hash("guard"));
  // No star, so the id is the plain hash of the name, and a script can later find the entity by
  // that name.
  const uint32_t c =
      made("slf__create_preregistered_entity__str__str__t", {text_word("thug_template"), text_word("MY_GUARD")});
  ASSERT_NE(c, 0u);
  EXPECT_EQ(id_of(c), compute_string_hash("MY_GUARD"));
  EXPECT_EQ(owned().size(), 3u);
}

// Nothing made records nothing: an unknown template, a missing text, the
// development templates (none is filled, and 5 names none at all).
TEST_F(EntityCreationNatives, WhatMakesNothingPushesZeroAndRecordsNothing) {
  const float one = 1.0f, five = 5.0f, zero = 0.0f;
  // Script numbers travel as raw words, so the floats are copied byte for byte; converting 1.0f to
  // an integer would pass 1, a different bit pattern.
  uint32_t w1, w5, w0;
  std::memcpy(&w1, &one, 4);
  std::memcpy(&w5, &five, 4);
  std::memcpy(&w0, &zero, 4);
  EXPECT_EQ(made("slf__create_entity__str__t", {text_word("no_template")}), 0u);
  EXPECT_EQ(made("slf__create_entity__str__t", {0}), 0u);
  EXPECT_EQ(made("slf__create_entity__str__str__t", {text_word("no_template"), text_word("x*")}), 0u);
  // The template is known here, so the zero comes from the missing name: without an id the native
  // does not try to create.
  EXPECT_EQ(made("slf__create_entity__str__str__t", {text_word("thug_template"), 0}), 0u);
  for (uint32_t number : {w1, w5, w0}) EXPECT_EQ(made("slf__create_devopt_entity__num__t", {number}), 0u);
  EXPECT_EQ(made("slf__create_next_preregistered_debug_obstacle__t", {}), 0u) << "two tries, no template";
  EXPECT_TRUE(owned().empty());
  // With the template known the first try succeeds, so one call leaves one record.
  store_.obstacle_template = true;
  EXPECT_NE(made("slf__create_next_preregistered_debug_obstacle__t", {}), 0u);
  EXPECT_EQ(owned().size(), 1u);
}

TEST_F(EntityCreationNatives, FindByIdAndExistenceSeeAnyKind) {
  const uint32_t h = made("slf__create_entity__str__str__t", {text_word("thug_template"), text_word("FOUND_ME")});
  ASSERT_NE(h, 0u);
  // Built by the test and not by a native, so finding it shows that the search is not limited to
  // script-made entities.
  actor walker(string_hash("demo_walker"), 0);
  EXPECT_EQ(made("slf__find_entity__uint__t", {compute_string_hash("FOUND_ME")}), h);
  EXPECT_EQ(made("slf__find_entity__uint__t", {compute_string_hash("demo_walker")}), walker.handle);
  EXPECT_EQ(made("slf__find_entity__uint__t", {0x12345}), 0u);
  // Existence is pushed as the number 1.0 or 0.0, so the word is read back as a float.
  EXPECT_EQ(word_float(made("slf__entity_exists__str__t", {text_word("demo_walker")})), 1.0f);
  EXPECT_EQ(word_float(made("slf__entity_exists__str__t", {text_word("FOUND_ME")})), 1.0f);
  EXPECT_EQ(word_float(made("slf__entity_exists__str__t", {text_word("nobody")})), 0.0f);
  EXPECT_EQ(word_float(made("slf__entity_exists__str__t", {0})), 0.0f);
}

// destroy_entity takes the record back first, even for an entity already
// gone; the instance's end destroys what is still recorded, later ones
// first, and passes over the gone.
TEST_F(EntityCreationNatives, DestroyDropsTheRecordAndTheInstancesEndDestroysTheRest) {
  const uint32_t a = made("slf__create_entity__str__t", {text_word("thug_template")});
  const uint32_t b = made("slf__create_entity__str__t", {text_word("thug_template")});
  const uint32_t c = made("slf__create_entity__str__t", {text_word("thug_template")});
  const uint32_t d = made("slf__create_entity__str__t", {text_word("thug_template")});
  // The native pushes no result, so the returned vector is empty.
  EXPECT_TRUE(call("slf__destroy_entity__entity__t", {a}).empty());
  EXPECT_EQ(entity_base_from_handle(a), nullptr);
  world_destroy_entity(&store_.list, entity_base_from_handle(b));  // gone by other means, still recorded
  // a is gone from the records because the native removed it; b is still there although its entity
  // is dead, since destroying it directly does not touch the instance.
  EXPECT_EQ(owned(), (std::vector<uint32_t>{d, c, b}));
  // The handle no longer resolves, so the only effect left is to drop the record.
  call("slf__destroy_entity__entity__t", {b});
  EXPECT_EQ(owned(), (std::vector<uint32_t>{d, c}));

  std::vector<uint32_t> order;
  static std::vector<uint32_t>* g_order = nullptr;
  // Set on its own because a static's initialiser runs just once, while order is a new local on
  // every run of the test.
  g_order = &order;
  scene_entity_world_services w = scene_entity_world();
  w.destroy_entity = +[](entity_base* e) {
    // The handle is noted before the entity is destroyed, since e must not be read afterwards.
    g_order->push_back(e->handle);
    world_destroy_entity(&g_templates->list, e);
  };
  scoped_install<scene_entity_world_services> noting{scene_entity_world, w};
  instance_->release_owned();
  // d was made after c and goes first; a and b lost their records earlier and do not appear.
  EXPECT_EQ(order, (std::vector<uint32_t>{d, c}));
  EXPECT_EQ(entity_base_from_handle(c), nullptr);
  EXPECT_EQ(entity_base_from_handle(d), nullptr);
}

}  // namespace
