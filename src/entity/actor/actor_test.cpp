#include "entity/actor/actor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <new>

#include "entity/actor/actor_collision_history.h"
#include "entity/actor/actor_test_support.h"
#include "core/memory/heap.h"
#include "entity/scene_entity_container.h"
#include "entity/frame/moved_entity_list.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_math.h"
#include "fixtures/entities/entity_image_writer.h"
#include "fixtures/packs/pack_writer.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/world_pack_stack.h"

namespace {

using actor_test::g_log;
using actor_test::test_colgeom;

namespace layout = entity_image_layout;
// The image writer places parts by these constants while the loaded actor uses the same bytes as
// live objects, so a size or offset that differs from the real struct would make every later field
// of the image land wrong. Changing one of these structs means changing its layout constant with
// it.
static_assert(layout::actor_size == sizeof(actor));
static_assert(layout::actor_extension_size == sizeof(actor_extension));
static_assert(layout::extension_script_object_offset == offsetof(actor_extension, script_object));
static_assert(layout::extension_mass_offset == offsetof(actor_extension, mass));
static_assert(layout::als_holder_size == sizeof(als_holder));
static_assert(layout::ai_holder_size == sizeof(ai_holder));

uint32_t h(const char* text) { return string_hash(text).value; }

// A pack of text resources (type 3) fixed up into a free-standing slot, so
// the actor's resource look-ups have something to find.
struct standalone_pack {
  explicit standalone_pack(const std::vector<std::string>& names) : build(make(names)), part(build.part0) {
    slot.part_buffer[0] = part.data;
    slot.directory = pack_directory_fix_up(part.data, part.size, &slot, "actors");
    slot.state = pack_slot_loaded;
  }
  static pack_build make(const std::vector<std::string>& names) {
    pack_writer w;
    // Type 3 has to agree with als_type and ai_type in full_actor_contents: the holders look their
    // resources up by name and type, so an entry filed under another type would not be found.
    for (const std::string& n : names) w.add(n + ".TXT", 3, text_resource_image(n));
    return w.build();
  }
  // Members are initialised in declaration order, not in the order of the constructor's list:
  // build must stay ahead of part, which is made from build.part0. The slot points into part's
  // bytes, so the whole struct has to outlive any use of the slot.
  pack_build build;
  pack_test::part_buffer part;
  worldly_pack_slot slot;
};

// Fills in every optional part the tests need at once: extension, script key, animation and AI
// holders, geometry and capsule updater. The skeleton name is present but empty, which exercises
// the case where the name exists and still no skeleton is looked up.
entity_image_contents full_actor_contents() {
  entity_image_contents c;
  c.class_name = "actor";
  c.id = h("actor_one");
  c.flags = entity_base::flag_visible;
  c.skeleton_name_present = true;
  c.skeleton_name = "";
  c.extension = true;
  c.script_key = true;
  c.script_name = h("ENX");
  c.script_object = h("obj");
  c.mass = 3.5f;
  c.als_holder = true;
  c.als_name = h("ALSRES");
  c.als_type = 3;
  // The geometry part is given as its class hash, its byte size and a list of fields to write at
  // their offsets. Here one field is set, kind to 1, which is colgeom_capsule.
  c.colgeom = {test_colgeom::mash_class_hash, sizeof(test_colgeom), {{offsetof(test_colgeom, kind), 1}}};
  c.ai_holder = true;
  c.ai_name = h("AIRES");
  c.ai_type = 3;
  c.capsule_updater = true;
  return c;
}

class Actor : public actor_test::actor_fixture {};

TEST_F(Actor, LoadedActorBringsItsHoldersUpAndTakesThemDownInOrder) {
  standalone_pack pack({"ALSRES", "AIRES"});
  entity_image_parts parts;
  fixture_buffer image(entity_image_write(full_actor_contents(), &parts));
  // The pack is on the stack only while the entity is created, because that is when ALSRES and
  // AIRES are looked up. The actor keeps the slot pointer afterwards, as the pack_slot check below
  // shows, so the pack itself must live until the members are released.
  world_push_pack(&pack.slot);
  entity_base* e = create_entity_from_image(7, image.data(), image.size(), nullptr, nullptr, 0);
  world_pop_pack();
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(e->is_actor());
  auto* a = static_cast<actor*>(e);
  EXPECT_EQ(a->pack_slot, &pack.slot);
  // These addresses prove that the parts are used in place inside the image instead of being
  // copied out. The image buffer must therefore outlive the actor's members.
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->extension.get()), image.data() + parts.extension);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->colgeom), image.data() + parts.colgeom);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->ai_holder), image.data() + parts.ai_holder);
  EXPECT_EQ(reinterpret_cast<uint8_t*>(a->capsule_updater), image.data() + parts.capsule_updater);
  EXPECT_EQ(a->skeleton, nullptr);  // empty name
  EXPECT_EQ(a->mesh, nullptr);
  EXPECT_FLOAT_EQ(a->get_mass(), 3.5f);
  EXPECT_NE(a->get_als(), nullptr);
  EXPECT_NE(a->get_ai_core(), nullptr);
  EXPECT_NE(a->extension->entity_script, nullptr);
  EXPECT_TRUE(a->flags & entity_base::flag_collisions);  // loaded geometry enables collisions
  // The order matters: geometry and updater finish their own load step before they are given the
  // actor, the animation system exists before the AI core is made, and the script comes last, when
  // everything it may ask of the actor is there. The 7 in "ai setup 7" is the first argument of
  // create_entity_from_image, passed through.
  const std::vector<std::string> up = {"colgeom post_unmash", "updater post_unmash", "colgeom owner",
                                       "updater bind",        "als create",          "ai create",
                                       "ai setup 7",          "ai slim",             "script spawn 1 1"};
  EXPECT_EQ(g_log, up);

  g_log.clear();
  e->release_members();
  // Not the plain reverse of the way up: the AI core goes first, while geometry, updater and
  // animation still exist, and the script goes last. The script instance is destroyed before its
  // executable is unloaded, since the instance runs that executable's code.
  const std::vector<std::string> down = {"ai destroy",      "physics remove", "colgeom release", "updater release",
                                         "als destroy",     "script destroy", "script unload"};
  EXPECT_EQ(g_log, down);
  EXPECT_EQ(a->ai_holder, nullptr);
  EXPECT_EQ(a->extension, nullptr);
  EXPECT_EQ(a->colgeom, nullptr);
  EXPECT_EQ(image[12], 0);  // the image's bytes are free again
}

// The same image as above, but with no pack pushed, so neither resource is found and creation
// still succeeds. has_ai() stays true while get_ai_core() is null: it answers for the holder, so a
// caller that needs the core must test the core itself.
TEST_F(Actor, MissingResourcesLeaveTheHoldersEmpty) {
  fixture_buffer image(entity_image_write(full_actor_contents()));
  entity_base* e = create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0);
  ASSERT_NE(e, nullptr);
  auto* a = static_cast<actor*>(e);
  EXPECT_EQ(a->pack_slot, nullptr);
  EXPECT_EQ(a->get_als(), nullptr);
  EXPECT_EQ(a->get_ai_core(), nullptr);
  EXPECT_TRUE(a->has_ai());
  e->release_members();
}

TEST_F(Actor, TruncatedActorImageIsRefused) {
  std::vector<uint8_t> bytes = entity_image_write(full_actor_contents());
  // Cut inside the actor's parts: the reader must stop, not run past.
  for (size_t cut : {bytes.size() - 8, bytes.size() / 2 + 40}) {
    // The buffer is made from exactly the first cut bytes, so the reader is told the shortened
    // size. One cut drops the last 8 bytes, the other lies 40 bytes past the middle, and both must
    // give null and no half-built entity.
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
    fixture_buffer image(part);
    debug_capture capture;
    EXPECT_EQ(create_entity_from_image(0, image.data(), image.size(), nullptr, nullptr, 0), nullptr) << cut;
  }
}

// The record name hash is the skeleton name's string_hash, whatever the
// case of its letters; no actor or no name gives 0.
TEST_F(Actor, RecordNameHashIsTheSkeletonNamesHash) {
  actor a(string_hash("body"), 0);
  EXPECT_EQ(record_name_hash(nullptr), 0u);
  EXPECT_EQ(record_name_hash(&a), 0u);
  mString name("Hero_SKEL");
  a.skeleton_name = &name;
  EXPECT_EQ(record_name_hash(&a), h("hero_skel"));
  EXPECT_NE(record_name_hash(&a), 0u);
  a.skeleton_name = nullptr;  // the name is the test's, not the actor's
}

// Reading a render value must not allocate: with no extension the getters answer fixed defaults.
// The first setter makes the extension on the heap and sets flags2_extension_on_heap, which tells
// it from one lying inside an image. Values not set, such as the colour, must still read as their
// defaults afterwards.
TEST_F(Actor, HeapActorWithoutExtensionAnswersDefaults) {
  actor a(string_hash("plain"), entity_base::flag_visible);
  EXPECT_EQ(a.get_als(), nullptr);
  EXPECT_EQ(a.get_render_color(), 0xFFFFFFFFu);
  vector3d s;
  a.get_render_scale(s);
  EXPECT_EQ(s.x, 1.0f);
  EXPECT_EQ(s.y, 1.0f);
  EXPECT_EQ(s.z, 1.0f);
  EXPECT_EQ(a.get_render_alpha(), 1.0f);
  EXPECT_EQ(a.get_render_z_factor(), 1.0f);
  EXPECT_EQ(a.get_floor_offset(), 1.0f);
  EXPECT_TRUE(a.is_alive());
  EXPECT_FALSE(a.is_hostile_to_hero());
  EXPECT_EQ(a.get_flavor(), 0u);
  EXPECT_EQ(a.get_object_size(), 232u);
  EXPECT_EQ(a.extension, nullptr);  // the getters made nothing
  a.set_render_alpha(0.5f);
  ASSERT_NE(a.extension, nullptr);
  EXPECT_TRUE(a.flags2 & actor::flags2_extension_on_heap);
  EXPECT_EQ(a.extension->word_40, -1);
  EXPECT_EQ(a.extension->script_key->type, 9u);
  EXPECT_EQ(a.get_render_alpha(), 0.5f);
  EXPECT_EQ(a.get_render_color(), 0xFFFFFFFFu);
}

TEST_F(Actor, ActorsBuiltOneAfterTheOtherGetDifferentSeeds) {
  actor first(string_hash("a"), 0), second(string_hash("b"), 0);
  EXPECT_NE(first.random_seed, second.random_seed);
  uint32_t before = second.random_seed;
  second.redraw_random_seed();
  EXPECT_NE(second.random_seed, before);
}

// Whether replaced geometry is deleted depends on its own runtime-owned mark. The object from new
// has it and is destroyed when replaced; the stack object does not, so replacing it with null adds
// nothing to the log. That last call is also needed because loaded is destroyed before the actor.
TEST_F(Actor, RuntimeGeometryIsDeletedWhenReplacedLoadedGeometryIsNot) {
  actor a(string_hash("g"), 0);
  auto* owned = new test_colgeom();
  owned->owned = 1;
  test_colgeom loaded;
  a.set_colgeom(actor_test::as_colgeom(owned));
  a.set_colgeom(actor_test::as_colgeom(&loaded));
  EXPECT_EQ(g_log, std::vector<std::string>{"colgeom destroy"});
  a.set_colgeom(nullptr);
  EXPECT_EQ(g_log.size(), 1u);
}

TEST_F(Actor, SuspendPushesAndUnsuspendPopsTheAiDisableOnce) {
  // The counters are static because the service entries are plain function pointers, and a lambda
  // converts to one only when it captures nothing. They are set to zero by hand so a repeated run
  // in the same process starts afresh.
  static int pushes = 0, pops = 0;
  pushes = pops = 0;
  actor_ai_services ai = actor_test::ai_services();
  ai.push_disable = [](ai_core*) { ++pushes; };
  ai.pop_disable = [](ai_core*) { ++pops; };
  actor_ai.install(ai);
  actor a(string_hash("s"), actor::flag_active);
  ai_holder holder{};
  int core = 0;
  holder.core = reinterpret_cast<ai_core*>(&core);
  a.ai_holder = &holder;
  a.suspend(0);
  a.suspend(0);
  EXPECT_TRUE(a.flags & entity_base::flag_actor_suspended);
  EXPECT_FALSE(a.flags & actor::flag_active);
  a.unsuspend(0);
  a.unsuspend(0);
  EXPECT_FALSE(a.flags & entity_base::flag_actor_suspended);
  EXPECT_TRUE(a.flags & actor::flag_active);
  EXPECT_EQ(pushes, 1);
  EXPECT_EQ(pops, 1);
  // The holder and its fake core are locals declared after the actor, so they are gone by the time
  // its destructor runs. Both pointers are cleared to keep the destructor from releasing stack
  // memory.
  holder.core = nullptr;
  a.ai_holder = nullptr;
}

// ---- motion ----

matrix4x4 translation(float x, float y, float z) {
  matrix4x4 m;
  matrix4x4_translation(m, vector3d(x, y, z));
  return m;
}

TEST_F(Actor, MotionWithoutDurationMarksMovedOnly) {
  actor a(string_hash("m"), 0);
  // Empties the list first, so the single entry expected below can only come from this motion.
  // With a duration of 0 there is no time step to divide by, and no motion record is made: the
  // actor is merely listed as moved.
  moved_entity_list_process();
  a.apply_relative_motion(translation(1, 0, 0), 0.0f);
  EXPECT_EQ(a.extension, nullptr);
  EXPECT_FALSE(a.is_motion_active());
  ASSERT_EQ(moved_entity_list_count(), 1u);
  EXPECT_EQ(moved_entity_list[0], a.handle);
}

TEST_F(Actor, MotionsOfOneFrameComposeAndTheResetMeasuresTheDistance) {
  actor a(string_hash("m"), 0);
  a.set_abs_position(vector3d(0, 0, 0));
  a.apply_relative_motion(translation(1, 0, 0), 0.5f);
  a.apply_relative_translation(vector3d(0, 2, 0), 0.5f);
  // Two motions in one frame add up in one record: (1,0,0) and (0,2,0) give a delta of (1,2,0).
  // The duration stays 0.5 and is not summed, so the velocity is 1 / 0.5 = 2 along x and 2 / 0.5 =
  // 4 along y.
  ASSERT_TRUE(a.is_motion_active());
  const motion_record* r = a.get_motion_record();
  EXPECT_EQ(r->delta.m[3][0], 1.0f);
  EXPECT_EQ(r->delta.m[3][1], 2.0f);
  EXPECT_EQ(r->duration, 0.5f);
  vector3d v;
  a.get_abs_velocity(v);  // the pending motion over its time step
  EXPECT_FLOAT_EQ(v.x, 2.0f);
  EXPECT_FLOAT_EQ(v.y, 4.0f);
  // The frame's processing resets the record of every moved actor.
  a.set_abs_position(vector3d(3, 4, 0));
  moved_entity_list_process();
  EXPECT_FALSE(a.is_motion_active());
  EXPECT_TRUE(a.was_motion_active());
  // The distance is measured between the position at the last reset and the one now, not from the
  // delta: from (0,0,0) to (3,4,0) is 5. The reset then takes (3,4,0) as its new start, which is
  // why the move to (3,4,2) measures 2. The record is reused, so r stays valid throughout.
  EXPECT_FLOAT_EQ(r->distance, 5.0f);
  EXPECT_EQ(r->delta.m[3][0], 0.0f);
  // Moved by other means, with no motion: the next reset still measures it.
  a.set_abs_position(vector3d(3, 4, 2));
  a.reset_motion();
  EXPECT_FALSE(a.was_motion_active());
  EXPECT_FLOAT_EQ(r->distance, 2.0f);
  vector3d p;
  a.get_abs_position(p);
  EXPECT_EQ(p.z, 2.0f);
}

// Put somewhere new at once, the actor's collision records start there: no
// sweep from the old place, no distance moved, and the reported place is
// the new one even before the frame's reset.
TEST_F(Actor, ResettingTheCollisionHistoryStartsBothRecordsWhereTheActorIsNow) {
  actor a(string_hash("h"), 0);
  a.set_abs_position(vector3d(0, 0, 0));
  a.apply_relative_translation(vector3d(1, 0, 0), 0.5f);  // a motion record at the origin
  void* block = heap_alloc_aligned(sizeof(actor_collision_placement), 16);
  ASSERT_NE(block, nullptr);
  a.collision_placement = ::new (block) actor_collision_placement{};
  a.collision_placement->po = translation(0, 0, 0);
  a.collision_placement->stamp = -1;
  a.set_abs_position(vector3d(7, 0, 3));
  // While a motion record exists, get_abs_position reads the record's last position and not the
  // world matrix. Before this call the actor would still report the origin although its matrix is
  // at (7,0,3), and the next reset would count the jump as distance moved.
  actor_reset_collision_history(&a);
  const vector3d placed = po_position(a.collision_placement->po);
  EXPECT_EQ(placed.x, 7.0f);
  EXPECT_EQ(placed.z, 3.0f);
  EXPECT_EQ(a.get_motion_record()->distance, 0.0f);
  vector3d p;
  a.get_abs_position(p);
  EXPECT_EQ(p.x, 7.0f);
  EXPECT_EQ(p.z, 3.0f);

  actor bare(string_hash("b"), 0);
  bare.set_abs_position(vector3d(1, 2, 3));
  actor_reset_collision_history(&bare);
  EXPECT_EQ(bare.collision_placement, nullptr) << "records it does not have are not made";
  EXPECT_EQ(bare.extension, nullptr);
  actor_reset_collision_history(nullptr);
}

// A search over a crowd may keep where each actor's position lives and
// trust it while the count of position re-pointings stands still: every way
// the place moves must advance the count, and the place must always be the
// one get_abs_position reads.
TEST_F(Actor, EveryMoveOfWhereThePositionLivesIsCountedAndThePlaceIsTheReportedOne) {
  entity parent;
  parent.set_rel_po(translation(10, 0, 0));
  actor a(string_hash("p"), 0);
  a.set_abs_position(vector3d(1, 2, 3));
  matrix4x4* kept = nullptr;
  struct step {
    const char* what;
    std::function<void()> act;
    bool counted;
  };
  // The steps run in order on one actor, each starting from the state the previous one left, so
  // they cannot be reordered or dropped singly. Only a change of address counts: a reset changes
  // the reported value but not its storage, while starting or freeing the record moves the storage
  // between record and matrix.
  const step steps[] = {
      {"moved", [&] { a.set_abs_position(vector3d(4, 5, 6)); }, false},
      {"motion record started", [&] { a.apply_relative_translation(vector3d(0, 1, 0), 0.5f); }, true},
      {"moved under the record", [&] { a.set_abs_position(vector3d(7, 8, 9)); }, false},
      {"record reset", [&] { a.reset_motion(); }, false},
      {"record freed", [&] { a.release_extension(); }, true},
      {"attached to a parent", [&] { a.set_parent(&parent); }, true},
      {"the same matrix again", [&] { a.world_po = a.world_po.get(); }, false},
      {"no world matrix", [&] { kept = a.world_po.get(), a.world_po = nullptr; }, true},
      {"its matrix back", [&] { a.world_po = kept; }, true},
  };
  for (const step& s : steps) {
    const uint32_t before = position_sources_now();
    s.act();
    EXPECT_EQ(position_sources_now() != before, s.counted) << s.what;
    const float* place = a.abs_position_storage();
    const motion_record* r = a.extension != nullptr ? a.extension->motion.get() : nullptr;
    // The place is chosen in three steps: the motion record's last position if there is a record,
    // else the translation row of the world matrix, else a shared origin. Code that reads the
    // storage directly must keep this same precedence.
    const float* expected = r != nullptr ? &r->last_position.x
                            : a.world_po != nullptr ? &a.world_po->m[3][0]
                                                    : actor::origin_storage;
    EXPECT_EQ(place, expected) << s.what;
    vector3d reported;
    a.get_abs_position(reported);
    EXPECT_EQ(place[0], reported.x) << s.what;
    EXPECT_EQ(place[1], reported.y) << s.what;
    EXPECT_EQ(place[2], reported.z) << s.what;
  }
}

TEST_F(Actor, MotionConstrainedToASurface) {
  struct row {
    vector3d pending;
    vector3d moved_back;
    vector3d left;
  };
  // The normal is (0,1,0) and the actor's matrix stands at (10,10,10), the motion being only
  // pending. For (1,-2,0) the part along the normal is (0,-2,0); taking it back puts the matrix at
  // (10,12,10) and leaves (1,0,0) pending. For (1,2,0) the whole motion is taken back, giving
  // (9,8,10) and nothing pending.
  const row rows[] = {
      {{1, -2, 0}, {0, -2, 0}, {1, 0, 0}},  // into the surface: only the part along n is taken back
      {{1, 2, 0}, {1, 2, 0}, {0, 0, 0}},    // away from it: taken back whole
  };
  for (const row& r : rows) {
    actor a(string_hash("c"), 0);
    a.set_abs_position(vector3d(10, 10, 10));
    a.reset_motion();
    a.apply_relative_translation(r.pending, 1.0f);
    a.constrain_motion_to_surface(vector3d(0, 1, 0), 0.0f);
    vector3d p = po_position(*a.world_po);
    EXPECT_FLOAT_EQ(10 - p.x, r.moved_back.x);
    EXPECT_FLOAT_EQ(10 - p.y, r.moved_back.y);
    const matrix4x4& d = a.get_motion_record()->delta;
    EXPECT_FLOAT_EQ(d.m[3][0], r.left.x);
    EXPECT_FLOAT_EQ(d.m[3][1], r.left.y);
  }
}

// ---- the second render pass ----

struct captured_draw {
  int calls = 0;
  actor_pass_draw draw{};
  matrix4x4 po{};
};
captured_draw g_draw;

actor_render_services render_services() {
  actor_render_services s{};
  s.draw_in_pass_scenes = [](nglScene*, nglScene*, const actor_pass_draw* d) {
    ++g_draw.calls;
    g_draw.draw = *d;
    // The matrix is copied because the draw carries only a pointer to it, which need not be valid
    // once the call returns. Checks must read g_draw.po and not g_draw.draw.po.
    g_draw.po = *d->po;
  };
  return s;
}

TEST_F(Actor, PassDrawBringsScaledRowsToUnitLengthAndAppliesTheZFactor) {
  actor_render.install(render_services());
  int mesh_bytes = 0;
  struct row {
    float row_length;
    vector3d render_scale;
    float z_factor;
    uint32_t flags;
    float scale;
    float z;
  };
  // In the second row the matrix axes have length 2: they are divided down to 1, the 2 moves into
  // the draw's scale and the scaled flag (bit 1, value 2) is set. The translation is not divided,
  // so z stays 3. In the third the scale comes from the render scale, and the z factor of 0 turns
  // z into 3 * 0 = 0.
  const row rows[] = {
      {1.0f, {1, 1, 1}, 1.0f, 0, 1.0f, 3.0f},
      {2.0f, {1, 1, 1}, 1.0f, 2, 2.0f, 3.0f},
      {1.0f, {3, 3, 3}, 0.0f, 2, 3.0f, 0.0f},
  };
  for (const row& r : rows) {
    actor a(string_hash("r"), entity_base::flag_visible | entity_base::flag_shown | entity_base::flag_spawn_passed);
    a.mesh = reinterpret_cast<nglMesh*>(&mesh_bytes);
    matrix4x4 po;
    po.set_identity();
    for (int i = 0; i < 3; ++i) po.m[i][i] = r.row_length;
    po.m[3][2] = 3.0f;
    a.set_abs_po(po);
    // The setters would create an extension, so they are called only for values other than 1. The
    // first two rows thus also cover an actor that draws from the getters' defaults.
    if (r.render_scale.x != 1.0f) a.set_render_scale(r.render_scale);
    if (r.z_factor != 1.0f) a.set_render_z_factor(r.z_factor);
    g_draw = {};
    a.render_scenes(nullptr, nullptr);
    ASSERT_EQ(g_draw.calls, 1);
    EXPECT_EQ(g_draw.draw.option_flags, r.flags);
    EXPECT_FLOAT_EQ(g_draw.draw.scale.x, r.scale);
    EXPECT_FLOAT_EQ(g_draw.po.m[0][0], 1.0f);
    EXPECT_FLOAT_EQ(g_draw.po.m[3][2], r.z);
    EXPECT_EQ(g_draw.draw.seed, a.random_seed);
    a.mesh = nullptr;
  }
  // Hidden or without a mesh: nothing is drawn.
  actor hidden(string_hash("h"), entity_base::flag_shown | entity_base::flag_spawn_passed);
  hidden.mesh = reinterpret_cast<nglMesh*>(&mesh_bytes);
  g_draw = {};
  hidden.render_scenes(nullptr, nullptr);
  EXPECT_EQ(g_draw.calls, 0);
  hidden.mesh = nullptr;
}

// ---- the transform hooks ----

TEST_F(Actor, MovingAnActorMarksItsGeometryDirtyAndItsVisualCentreStale) {
  actor a(string_hash("t"), 0);
  test_colgeom g;
  a.set_colgeom(actor_test::as_colgeom(&g));
  // Cleared by hand first, so that the flag seen after the move was set by the move and not left
  // over from construction or from attaching the geometry.
  a.flags2 &= ~actor::flags2_visual_centre_stale;
  a.set_abs_position(vector3d(1, 0, 0));
  EXPECT_EQ(g.dirty, 1u);
  EXPECT_TRUE(a.flags2 & actor::flags2_visual_centre_stale);
  a.clear_colgeom_dirty();
  EXPECT_EQ(g.dirty, 0u);
  a.set_colgeom(nullptr);
}

TEST_F(Actor, ColgeomFlagsChangeOnlyOnMeshAndHullGeometry) {
  actor a(string_hash("f"), 0);
  test_colgeom g;
  a.set_colgeom(actor_test::as_colgeom(&g));
  for (uint32_t kind : {1u, 2u, 3u}) {
    g.kind = kind;
    g.flag_word = 0;
    a.set_colgeom_flags(0x10, true);
    // Kind 1 is a capsule, whose flag word must stay 0; kinds 2 and 3, mesh and convex hull, take
    // the bit.
    EXPECT_EQ(g.flag_word, kind == 1 ? 0u : 0x10u) << kind;
  }
  a.set_colgeom(nullptr);
}

TEST_F(Actor, ColgeomFlag4AsksACollidableActorsGeometryForBit4) {
  struct {
    uint32_t entity_flags;
    uint32_t word;
    bool expected;
  } cases[] = {
      {entity_base::flag_collisions, 0x10, true},   {entity_base::flag_collisions, 0xFFFFFFEFu, false},
      {entity_base::flag_collisions, 0x4, false},   {0, 0x10, false},
  };
  for (const auto& c : cases) {
    actor a(string_hash("c4"), c.entity_flags);
    test_colgeom g;
    g.flag_word = c.word;
    a.set_colgeom(actor_test::as_colgeom(&g));
    EXPECT_EQ(a.is_colgeom_flag_4(), c.expected) << std::hex << c.entity_flags << " " << c.word;
    a.set_colgeom(nullptr);
  }
  actor bare(string_hash("c4b"), entity_base::flag_collisions);
  EXPECT_FALSE(bare.is_colgeom_flag_4());
}

}  // namespace

namespace {

// Answers as a conglomerate but has no bones or members of its own, so a test that needs bones
// must supply them through scene_entity_world.
struct bone_conglomerate : actor {
  using actor::actor;
  bool is_conglomerate() const override { return true; }
};

TEST_F(Actor, MemberPlacedByItsConglomeratesBoneTellsTheOwner) {
  scene_entity_world_services kinds = scene_entity_world();
  kinds.member_bone_matrix = [](entity_base*, uint32_t index, matrix4x4* out) {
    if (index != 0) return false;
    matrix4x4_translation(*out, vector3d(1, 2, 3));
    return true;
  };
  scoped_install<scene_entity_world_services> installed(scene_entity_world, kinds);
  bone_conglomerate owner(string_hash("owner"), 0);
  owner.set_abs_position(vector3d(10, 0, 0));
  actor member(string_hash("part"), entity_base::flag_member);
  matrix4x4 member_po;
  member_po.set_identity();
  member.world_po = &member_po;  // the conglomerate's matrix, not the member's
  member.flags2 |= entity_base::flags2_world_po_not_owned;
  member.member_index = 0;
  member.set_parent(&owner);
  owner.flags2 &= ~actor::flags2_visual_centre_stale;
  member.update_member_transform();
  // The bone matrix is relative to the owner: (1,2,3) under an owner at (10,0,0) gives (11,2,3) in
  // the world. The result is written through the borrowed matrix, and the owner's visual centre
  // goes stale because one of its parts has moved.
  EXPECT_EQ(member_po.m[3][0], 11.0f);
  EXPECT_EQ(member_po.m[3][1], 2.0f);
  EXPECT_EQ(member_po.m[3][2], 3.0f);
  EXPECT_TRUE(owner.flags2 & actor::flags2_visual_centre_stale);
  // An index outside the bones: refreshed as any other child.
  member.member_index = 5;
  member.update_member_transform();
  EXPECT_EQ(member_po.m[3][0], 11.0f);
  // The member is declared before member_po and so outlives it; the borrowed matrix has to be
  // taken away before the scope ends.
  member.unlink_from_parent();
  member.world_po = nullptr;
}

}  // namespace

namespace {

TEST_F(Actor, MorphFoundByItsLowerCaseNameOrWithTheVariantSuffix) {
  actor_render_services render{};
  render.find_morph = [](uint32_t hash, const char* lower) -> void* {
    static int morph = 0;
    return std::string(lower) == "head000" && hash == string_hash("head000").value ? &morph : nullptr;
  };
  scoped_install<actor_render_services> installed(actor_render, render);
  actor a(string_hash("m"), 0);
  EXPECT_NE(a.find_morph("HEAD", 1), nullptr);
  EXPECT_EQ(a.find_morph("", 1), nullptr);
  // An actor with a variant interface names its morphs exactly.
  entity_test::test_interface::register_class();
  a.interfaces = new entity_interface_table();
  interface_table_insert(a.interfaces, new entity_test::test_interface(interface_type_variant));
  EXPECT_EQ(a.find_morph("HEAD", 1), nullptr);
}

}  // namespace

namespace {

TEST_F(Actor, PendingVariantsRandomiseEligibleConglomeratesOnce) {
  static std::vector<uint32_t> switched;
  switched.clear();
  entity_interface_services interfaces = entity_interfaces();
  interfaces.variant_no_randomise = [](const entity_base* e) { return e->id == string_hash("keep").value; };
  interfaces.variant_set_random = [](entity_base* e) { switched.push_back(e->id); };
  scoped_install<entity_interface_services> installed(entity_interfaces, interfaces);
  entity_test::test_interface::register_class();
  auto with_variant = [](actor& a) {
    a.interfaces = new entity_interface_table();
    interface_table_insert(a.interfaces, new entity_test::test_interface(interface_type_variant));
  };
  // Each actor fails a different condition: keep refuses randomising, bare is a conglomerate
  // without a variant interface, and plain has the interface but is no conglomerate. Only roll
  // meets them all.
  bone_conglomerate roll(string_hash("roll"), 0), keep(string_hash("keep"), 0), bare(string_hash("bare"), 0);
  actor plain(string_hash("plain"), 0);
  with_variant(roll);
  with_variant(keep);
  with_variant(plain);
  uint32_t stale = 0;
  {
    actor gone(string_hash("gone"), 0);
    // The handle is taken while the actor lives and used after its destruction. The pending list
    // holds handles and not pointers, so an entity that dies while waiting is skipped.
    stale = gone.handle;
  }
  const uint32_t roll_seed = roll.random_seed, keep_seed = keep.random_seed;
  for (uint32_t h : {roll.handle, keep.handle, bare.handle, plain.handle, stale}) variant_conglomerates_add(h);
  randomize_pending_variants();
  EXPECT_EQ(switched, std::vector<uint32_t>{string_hash("roll").value});
  EXPECT_NE(roll.random_seed, roll_seed);
  EXPECT_EQ(keep.random_seed, keep_seed);
  randomize_pending_variants();  // the list was emptied
  EXPECT_EQ(switched.size(), 1u);
}

}  // namespace
