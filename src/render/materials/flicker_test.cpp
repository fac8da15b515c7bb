/*
 * Checks the light animation nodes at two levels: nodes built on the stack and applied straight to
 * a light record, and whole behaviour trees written as bytes by flicker_writer, fixed up by
 * mash_fixup_resource, run through light_behavior_apply and then released. Tests that load an
 * image rely on the flicker_load fixture, which registers the node classes the images name before
 * any bytes are fixed up. Hand-built nodes borrow stack arrays, so their vectors are emptied
 * before the nodes are destroyed. Loaded trees are let go with release_members while their byte
 * buffer is still alive.
 */
#include "render/materials/flicker.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/render_data/materials/flicker_writer.h"
#include "render/entity_draw/props/seed_temper.h"
#include "render/render_game_services.h"
#include "render/lights/qn3_light.h"
#include "render/entity_draw/mesh_instance_params.h"
#include "render/ngl/frame/ngl_record.h"
#include "render/world_data/environment.h"
#include "render/world_data/world_data.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_object.h"

namespace {

// A light at the origin with identity axes and gobo matrix, white, time t.
light_instance make_instance(float time, uint32_t seed = 0x1234u) {
  light_instance li;
  // Zeroes the whole record, padding included, because some tests compare two records with memcmp
  // and would otherwise read indeterminate bytes.
  std::memset(static_cast<void*>(&li), 0, sizeof li);
  li.world.set_identity();
  li.projection.set_identity();
  for (float& c : li.colour) c = 1.0f;
  li.intensity = 1.0f;
  li.range[0] = 2.0f;
  li.range[1] = 3.0f;
  li.time = time;
  li.sort_key = seed;
  return li;
}

// Remembers the time and random state of every light it is applied to.
class recording_flicker final : public Flicker {
 public:
  // The added intensity is a visible side effect: if a container handed on the caller's light
  // where it should hand on a copy, the caller's record would no longer compare equal.
  void apply(light_instance& li) const override {
    times.push_back(li.time);
    seeds.push_back(li.sort_key);
    li.intensity += 1.0f;
  }
  // Mutable because apply is const: nodes keep no state of their own, and only this recorder does.
  mutable std::vector<float> times;
  mutable std::vector<uint32_t> seeds;
};

// Gives the registry a constructed object of X to take the vtable from, unless X already has one
// there. That makes repeated calls harmless, so a fixture can call this before each test.
template <class X>
void ensure_registered() {
  const mash_class_entry* entry = mash_class_registry::find(X::mash_class_hash);
  if (entry != nullptr && entry->vtable != nullptr) return;
  // A static inside a template function exists once per X, so no two classes share this storage,
  // and it stays valid until the program ends.
  alignas(16) static unsigned char prototype[64];
  static_assert(sizeof(X) <= sizeof prototype);
  X::mash_construct_in_place(prototype);
  mash_class_registry::register_class(&X::mash_class_hash, reinterpret_cast<mash_virtual_base*>(prototype));
}

// GoogleTest runs SetUp before each test of the fixture. A test whose image holds a node class not
// listed here has to add it, or fixing up the image finds no vtable for that class.
struct flicker_load : ::testing::Test {
  void SetUp() override {
    ensure_registered<ArrayFlicker>();
    ensure_registered<CloneFlicker>();
    ensure_registered<RandomDelayFlicker>();
    ensure_registered<SimpleFlicker>();
    ensure_registered<IntensityFlicker>();
    ensure_registered<GoboAnimationFlicker>();
    ensure_registered<GoboIFLFlicker>();
  }
};

// The phase is rate x time less its floor: 0.5 x 3 = 1.5 gives 0.5, and -0.5 x 3 = -1.5 less -2
// gives 0.5 as well. With an end, the product is held 0.0001 short of it before the floor is
// taken, so an end of 1 holds at 0.9999 and does not wrap to 0, and an end of 2.5 holds at 0.4999.
TEST(flicker_phase, loops_holds_and_stays_below_one) {
  struct row {
    float rate, end, time;
    float phase;
  } rows[] = {
      {0.5f, 0.0f, 3.0f, 0.5f},
      {1.0f, 1.0f, 3.0f, static_cast<float>(1.0 - 0.0001)},   // held at the end
      {1.0f, 2.5f, 10.0f, static_cast<float>(2.5 - 0.0001) - 2.0f},
      {1.0f, 1.0f, 0.25f, 0.25f},                              // before the end runs freely
      {-0.5f, 0.0f, 3.0f, 0.5f},                               // a negative rate stays in [0, 1)
      {1.0f, 0.0f, -0.25f, 0.75f},
      // -1e-9 less its floor is 1 - 1e-9, which rounds to 1 in float.
      {-1.0f, 0.0f, 1e-9f, std::bit_cast<float>(0x3F7FFFFFu)},
      {1.0f, 0.0f, std::numeric_limits<float>::infinity(), 0.0f},
      {1.0f, 0.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const row& r : rows) {
    BasicFlicker node;
    node.rate = r.rate;
    node.end = r.end;
    const float p = flicker_phase(node, make_instance(r.time));
    EXPECT_FLOAT_EQ(p, r.phase) << r.rate << " " << r.end << " " << r.time;
    // Needed beside the comparison above: EXPECT_FLOAT_EQ accepts a few units in the last place,
    // so it would let 1.0 pass for the largest float below 1.
    EXPECT_TRUE(p >= 0.0f && p < 1.0f) << r.time;
  }
}

// Puts the original sort key back after checking the tempered one, so the memcmp then proves that
// the random state is the sole difference between the copies. The two matrix cells set here differ
// from identity, so a copy that skipped either matrix would show.
TEST(light_instance_copy, reseeding_tempers_the_random_state_and_keeps_0) {
  light_instance a = make_instance(4.0f, 0xDEADBEEFu);
  a.world.m[3][0] = 7.0f;
  a.projection.m[2][1] = 5.0f;
  light_instance b;
  light_instance_copy_reseeded(b, a);
  EXPECT_EQ(b.sort_key, mt_temper(0xDEADBEEFu));
  b.sort_key = a.sort_key;
  EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0);
  // Tempering is built from shifts, masks and exclusive ors, so a state of 0 stays 0.
  a.sort_key = 0;
  light_instance_copy_reseeded(b, a);
  EXPECT_EQ(b.sort_key, 0u);
}

// Copy i runs at time + i x spacing: 10 with spacing 0.5 gives 10, 10.5 and 11. A copy whose time
// falls below 0 is not run, and a count of 0 or less runs none.
TEST(CloneFlicker, applies_copies_spaced_in_time_and_leaves_the_light) {
  struct row {
    int32_t count;
    float spacing, time;
    std::vector<float> times;
  } rows[] = {
      {3, 0.5f, 10.0f, {10.0f, 10.5f, 11.0f}},
      {3, -1.0f, 1.5f, {1.5f, 0.5f}},  // the copy at -0.5 has not started
      {0, 1.0f, 1.0f, {}},
      {-4, 1.0f, 1.0f, {}},
  };
  for (const row& r : rows) {
    recording_flicker child;
    CloneFlicker clone;
    clone.child = &child;
    clone.count = r.count;
    clone.spacing = r.spacing;
    light_instance li = make_instance(r.time, 0xCAFEu);
    const light_instance before = li;
    clone.apply(li);
    EXPECT_EQ(child.times, r.times) << r.count << " " << r.spacing;
    // Each copy is reseeded from the light itself and not from the copy before it, so all of them
    // carry the same tempered state.
    for (uint32_t seed : child.seeds) EXPECT_EQ(seed, mt_temper(0xCAFEu));
    // The child raised the intensity of what it was given, so equality here shows that it worked
    // on copies only.
    EXPECT_EQ(std::memcmp(&li, &before, sizeof li), 0);
    clone.child = nullptr;
  }
}

TEST(ArrayFlicker, stops_once_the_time_is_negative_and_skips_null_children) {
  recording_flicker first, last;
  RandomDelayFlicker delay;
  // Equal bounds make the delay exactly 5 whatever is drawn, so the times below do not depend on
  // the seed.
  delay.min = delay.max = 5.0f;
  Flicker* slots[] = {&first, nullptr, &delay, &last};
  ArrayFlicker array;
  array.children.count = 4;
  array.children.data = slots;

  light_instance li = make_instance(2.0f);
  array.apply(li);
  // At time 2 the first child runs, the null slot is passed over and the delay takes the time to 2
  // - 5 = -3, which stops the array before the last child. The negative time stays in the light.
  EXPECT_EQ(first.times, std::vector<float>{2.0f});
  EXPECT_TRUE(last.times.empty());
  EXPECT_FLOAT_EQ(li.time, -3.0f);

  li = make_instance(7.0f);
  array.apply(li);
  // Now 7 - 5 = 2 is not below 0, so the last child runs and sees the time the delay left, not the
  // time the array was given.
  EXPECT_EQ(last.times, std::vector<float>{2.0f});
  array.children.count = 0;
  array.children.data = nullptr;
}

// A draw steps the state first and then uses the new state over 2^32 as a fraction in [0, 1). From
// state 0 the step leaves just its increment, 12345, so the delay is 1 + 2 x 12345 / 2^32,
// slightly more than 1 second.
TEST(RandomFlicker, draws_advance_the_light_state) {
  RandomDelayFlicker delay;
  delay.min = 1.0f;
  delay.max = 3.0f;
  light_instance li = make_instance(10.0f, 0);
  delay.apply(li);
  EXPECT_EQ(li.sort_key, 12345u);
  EXPECT_FLOAT_EQ(li.time, 10.0f - (1.0f + 2.0f * static_cast<float>(12345.0 / 4294967296.0)));

  RandomSpeedFlicker speed;
  speed.min = 2.0f;
  speed.max = 2.0f;
  li = make_instance(3.0f, 0);
  speed.apply(li);
  EXPECT_FLOAT_EQ(li.time, 6.0f);
  // The state advances even when min equals max, so nodes later in a tree draw the same numbers
  // whatever the bounds of this one.
  EXPECT_EQ(li.sort_key, 12345u);
}

// The two nodes treat an empty curve differently: the spot node still writes its default pair over
// the 9s, while the attenuation node leaves the range at 2 and 3.
TEST(SpotAndAttenuationFlicker, defaults_without_keys) {
  SpotFlicker spot;
  spot.rate = 1.0f;
  spot.end = 0.0f;
  AttenuationFlicker attenuation;
  attenuation.rate = 1.0f;
  attenuation.end = 0.0f;
  light_instance li = make_instance(0.3f);
  light_instance_spot(li)[0] = 9.0f;
  light_instance_spot(li)[1] = 9.0f;
  spot.apply(li);
  attenuation.apply(li);
  EXPECT_EQ(light_instance_spot(li)[0], 0.0f);
  EXPECT_EQ(light_instance_spot(li)[1], 1.0f);
  EXPECT_EQ(li.range[0], 2.0f);
  EXPECT_EQ(li.range[1], 3.0f);

  // With keys the pair is replaced (spot) or multiplied (attenuation).
  key_pair k[] = {{0.25f, 0.75f}};
  // A single key gives the same value at each phase, so the phase of 0.3 plays no part in the
  // results: the spot becomes (0.25, 0.75) and the second range 3 x 0.75 = 2.25.
  spot.keys.count = 1;
  spot.keys.data = k;
  attenuation.keys.count = 1;
  attenuation.keys.data = k;
  spot.apply(li);
  attenuation.apply(li);
  EXPECT_FLOAT_EQ(light_instance_spot(li)[0], 0.25f);
  EXPECT_FLOAT_EQ(li.range[1], 2.25f);
  spot.keys.count = attenuation.keys.count = 0;
  spot.keys.data = attenuation.keys.data = nullptr;
}

// Rate 0.25 at time 1 is phase 0.25, a quarter turn. The x axis row turns to -z and the z axis row
// to +x, while the position row keeps its 4, as the turn is about the light's own origin. The
// tolerance is there because the cosine of a float quarter turn is not exactly 0.
TEST(SpinFlicker, turns_the_frame_a_quarter_about_its_own_y) {
  SpinFlicker spin;
  spin.rate = 0.25f;
  spin.end = 0.0f;
  spin.axis = vector3d(0.0f, 1.0f, 0.0f);
  light_instance li = make_instance(1.0f);
  li.world.m[3][0] = 4.0f;
  spin.apply(li);
  const float e[4][4] = {{0, 0, -1, 0}, {0, 1, 0, 0}, {1, 0, 0, 0}, {4, 0, 0, 1}};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(li.world.m[r][c], e[r][c], 1e-6f) << r << c;
  // The gobo matrix is the gobo spin's.
  EXPECT_EQ(li.projection.m[0][0], 1.0f);
}

TEST(GoboAnimationFlicker, moves_the_gobo_onto_the_frame_cell) {
  GoboAnimationFlicker node;
  node.rate = 0.7f;
  node.end = 0.0f;
  node.cells[0] = 4.0f;
  node.cells[1] = node.cells[2] = 1.0f;
  node.cell_scale[0] = 0.25f;
  node.cell_scale[1] = node.cell_scale[2] = 1.0f;
  node.frame_count = 8;
  light_instance li = make_instance(1.0f);
  li.projection.m[3][0] = 2.0f;
  node.apply(li);  // frame trunc(8 x 0.7) = 5, cell 5 mod 4 = 1
  // The offset is scaled along with the axes: 2 x 0.25 plus cell 1 x 0.25 is 0.75.
  EXPECT_FLOAT_EQ(li.projection.m[3][0], 0.75f);
  EXPECT_FLOAT_EQ(li.projection.m[0][0], 0.25f);
  // The w of the position row is cleared too, unlike in a node that refused its cells, which
  // leaves it at 1.
  EXPECT_EQ(li.projection.m[3][3], 0.0f);

  // A frame list is read at trunc(m x phase), never past its last entry.
  uint32_t frames[] = {1, 2, 3};
  node.frames.count = 3;
  node.frames.data = frames;
  // Rate -1 at 1e-9 seconds gives the largest phase below 1. Three entries times that phase still
  // truncates to 2 in float, so the read stays inside the list. Frame 3 is cell 3 of 4, at 3 x
  // 0.25 = 0.75.
  node.rate = -1.0f;
  li = make_instance(1e-9f);
  node.apply(li);
  EXPECT_FLOAT_EQ(li.projection.m[3][0], 0.75f);  // entry 2: frame 3
  node.frames.count = 0;
  node.frames.data = nullptr;
}

// The entry is trunc(count x phase): 3 x 0.99 = 2.97 takes entry 2 and 3 x 0.5 = 1.5 takes entry
// 1. Only the addresses of the textures are compared, so nothing is read through them.
TEST(GoboIFLFlicker, steps_the_gobo_texture) {
  int textures[3];
  ifl_frame frames[3] = {{1, &textures[0]}, {2, &textures[1]}, {3, &textures[2]}};
  ifl_frame* slots[] = {&frames[0], &frames[1], &frames[2]};
  GoboIFLFlicker node;
  node.rate = 0.99f;
  node.end = 0.0f;
  node.textures.count = 3;
  node.textures.data = slots;
  light_instance li = make_instance(1.0f);
  node.apply(li);
  EXPECT_EQ(li.projected, &textures[2]);
  node.rate = 0.5f;
  node.apply(li);
  EXPECT_EQ(li.projected, &textures[1]);
  node.textures.count = 0;
  node.textures.data = nullptr;
}

TEST(MeshFlicker, draws_its_mesh_at_the_light_with_the_next_seed) {
  // Registration comes before any use of mesh_param.seed below, and the frame is emptied so that
  // the mesh counts start from 0.
  mesh_params_register();
  ngl_reset_frame();
  MeshFlicker node;
  node.mesh_name = 0;
  node.mesh = nullptr;
  light_instance li = make_instance(1.0f, 0);
  li.world.m[3][0] = 6.0f;
  // The seed steps even without a mesh, so a mesh that is not loaded does not shift the random
  // draws of the nodes after it.
  node.apply(li);  // no mesh: only the seed moves
  EXPECT_EQ(li.sort_key, 12345u);
  EXPECT_TRUE(ngl_current_frame().meshes.empty());

  nglMesh mesh{};
  mesh.sphere = {0, 0, 0, 1};
  node.mesh = &mesh;
  li.sort_key = 0;
  node.apply(li);
  EXPECT_EQ(li.sort_key, 12345u);
  ASSERT_EQ(ngl_current_frame().meshes.size(), 1u);
  const ngl_mesh_add& add = ngl_current_frame().meshes[0];
  EXPECT_EQ(add.mesh, &mesh);
  EXPECT_FLOAT_EQ(add.transform.m[3][0], 6.0f);
  // Stops the test before the index below could run past the end of the parameters; the seed's
  // slot is counted from behind two leading words.
  ASSERT_GE(add.params.size(), 2u + mesh_param.seed + 1);
  EXPECT_EQ(add.params[2 + mesh_param.seed], 12345u);
  // The frame still holds a pointer to the local mesh, so it has to be emptied before the mesh
  // goes out of scope.
  ngl_reset_frame();
}

// Four day keys; key k's grid holds (k + 1) x 10 + band in every low colour
// and 100 + that in every high one.
struct ambient_fixture {
  // The slots point into this object's own grids, so the fixture must not be copied or moved.
  vector4 grids[4][16];
  const vector4* slots[4];
  ambient_fixture() {
    for (int k = 0; k < 4; ++k) {
      for (int b = 0; b < 8; ++b) {
        const float v = static_cast<float>((k + 1) * 10 + b);
        grids[k][b] = vector4(v, v, v, v);
        grids[k][b + 8] = vector4(v + 100.0f, v + 100.0f, v + 100.0f, v + 100.0f);
      }
      slots[k] = grids[k];
    }
  }
  // With a, b and c at 0 the plane gives the band directly, wherever the light stands. The result
  // borrows the slots, so it is valid only as long as the fixture, and a slot set to null later
  // shows through it.
  environment_ambient env(float band) const { return {slots, 4, {0.0f, 0.0f, 0.0f, band}}; }
};

// Four keys split the 86400 seconds of a day into steps of 21600. Noon, 43200, is therefore
// exactly key 2, whose band 2 holds 3 x 10 + 2 = 32, and 54000 lies halfway between keys 2 and 3,
// giving (30 + 40) / 2 = 35. Bands beyond 7 stay on band 7: 9.5 gives 37.
TEST(EnvironmentFlicker, ambient_by_day_key_and_height_band) {
  ambient_fixture f;
  struct row {
    float time, band, mix, value;
  } rows[] = {
      {43200.0f, 2.0f, 1.0f, 32.0f},          // noon: key 2 alone (fk 0), band 2
      {43200.0f, 2.0f, 0.0f, 132.0f},         // the high colours
      {43200.0f, 2.5f, 0.5f, 0.5f * 32.5f + 0.5f * 132.5f},
      {43200.0f, 9.5f, 1.0f, 37.0f},          // band 7 twice, weights summing to 1
      {54000.0f, 0.0f, 1.0f, 35.0f},          // between keys 2 and 3
  };
  for (const row& r : rows) {
    light_instance li = make_instance(r.time);
    // A non-zero start value, so that the check for 0 below proves the fourth component is
    // written.
    li.colour[3] = 5.0f;
    environment_flicker_ambient(f.env(r.band), r.mix, li);
    EXPECT_NEAR(li.colour[0], r.value, 1e-3f) << r.time << " " << r.band;
    EXPECT_NEAR(li.colour[2], r.value, 1e-3f);
    EXPECT_EQ(li.colour[3], 0.0f);
  }

  // The same through a loaded environment's colour key records and plane.
  alignas(16) static unsigned char bytes[sizeof(Environment)];
  std::memset(bytes, 0, sizeof bytes);
  auto* environment = reinterpret_cast<Environment*>(bytes);
  environment->records.count = 4;
  // A record of 256 bytes is one grid: 16 colours of four floats. The storage is plain bytes and
  // no Environment destructor runs on it, so the borrowed grids are never freed through it.
  environment->records.data = reinterpret_cast<plain_bytes<256>**>(const_cast<vector4**>(f.slots));
  const float plane[4] = {0.0f, 0.5f, 0.0f, 1.0f};  // band 1 + y / 2
  std::memcpy(environment->plain24, plane, sizeof plane);
  EnvironmentFlicker node;
  node.environment_name = 1;
  node.environment = environment;
  node.mix = 1.0f;
  light_instance at = make_instance(43200.0f);
  at.world.m[3][1] = 4.0f;  // band 3
  node.apply(at);
  EXPECT_NEAR(at.colour[1], 33.0f, 1e-3f);
  node.environment = nullptr;  // not resolved: unchanged
  at = make_instance(43200.0f);
  node.apply(at);
  EXPECT_EQ(at.colour[1], 1.0f);

  // A missing grid of one of the two keys, or no keys at all: unchanged.
  f.slots[3] = nullptr;
  light_instance li = make_instance(43200.0f);
  // Noon gives key 3 no weight, yet its missing grid still leaves the light unchanged: both
  // neighbouring keys must be present.
  environment_flicker_ambient(f.env(2.0f), 1.0f, li);
  EXPECT_EQ(li.colour[0], 1.0f);
  environment_ambient none = f.env(2.0f);
  none.key_count = 0;
  environment_flicker_ambient(none, 1.0f, li);
  EXPECT_EQ(li.colour[0], 1.0f);
}

// An intensity node with the one key 0.5; it lets go of its key before the
// node's vector would free it.
struct halving_flicker {
  float half[1] = {0.5f};
  IntensityFlicker node;
  // Rate 0 keeps the phase at 0 at any time, so the node halves the intensity whatever the clock
  // reads. The key points into this object, which therefore must not be copied.
  halving_flicker() {
    node.rate = 0.0f;
    node.end = 0.0f;
    node.keys.count = 1;
    node.keys.data = half;
  }
  // A destructor body runs before the members are destroyed, so the vector is already empty when
  // its own turn comes.
  ~halving_flicker() {
    node.keys.count = 0;
    node.keys.data = nullptr;
  }
};

TEST(LightBehaviorFlicker, a_ring_of_behaviours_stops_at_the_depth_guard) {
  // A behaviour whose root halves the intensity and then runs the behaviour
  // again.
  halving_flicker halving;
  IntensityFlicker& halve = halving.node;
  LightBehavior ring{0, nullptr, 0};
  LightBehaviorFlicker again;
  again.behaviour_name = 1;
  again.behaviour = &ring;
  Flicker* slots[] = {&halve, &again};
  ArrayFlicker root;
  root.children.count = 2;
  root.children.data = slots;
  // The ring closes here: the root holds the flicker that names this behaviour, so the address had
  // to exist before the root could be filled in.
  ring.root = &root;

  light_instance li = make_instance(1.0f);
  light_behavior_apply(ring, li);
  // The outer call counts as the first entry, so the halving runs 32 times and leaves 2^-32.
  // Halving a power of two is exact in float, so equality needs no tolerance.
  EXPECT_EQ(li.intensity, std::ldexp(1.0f, -light_behavior_max_depth));
  // The guard is per evaluation: the next one runs as deep again.
  li = make_instance(1.0f);
  light_behavior_apply(ring, li);
  EXPECT_EQ(li.intensity, std::ldexp(1.0f, -light_behavior_max_depth));

  // Nothing runs before the light's time starts.
  li = make_instance(-1.0f);
  light_behavior_apply(ring, li);
  EXPECT_EQ(li.intensity, 1.0f);

  root.children.count = 0;
  root.children.data = nullptr;
}

// A light at (10, 0, 0) with a gobo texture and a 2 x 8 x 4 box whose
// behaviour halves the intensity and moves the gobo by (1, 0, 0).
TEST(light_evaluation, runs_the_chain_then_the_gobo_inverse_then_the_box_then_the_intensity) {
  halving_flicker halving;
  IntensityFlicker& halve = halving.node;
  vector3d step[] = {vector3d(1.0f, 0.0f, 0.0f)};
  GoboPathFlicker path;
  path.rate = 0.0f;
  path.end = 0.0f;
  path.keys.count = 1;
  path.keys.data = step;
  Flicker* slots[] = {&halve, &path};
  ArrayFlicker root;
  root.children.count = 2;
  root.children.data = slots;
  LightBehavior behaviour{0, &root, 0};
  light_behavior_projector target(&behaviour);
  light_projector projector{0, &target};

  qn3_light l;
  // Fields not set below stay 0; the three axes need their ones, since the light's frame is
  // inverted further on.
  std::memset(&l, 0, sizeof l);
  for (float& c : l.colour) c = 0.5f;
  l.intensity = 4.0f;
  l.x_axis[0] = l.y_axis[1] = l.z_axis[2] = 1.0f;
  l.position[0] = 10.0f;
  int texture = 0;
  l.projected = &texture;
  l.width = 2.0f;
  l.depth = 8.0f;
  l.height = 4.0f;
  l.projector = &projector;

  light_render_record r;
  light_record_build(r, l);
  EXPECT_FLOAT_EQ(r.intensity, 2.0f);
  // The colour takes the intensity after the chain has run: 0.5 x 2 = 1. Folding it in before the
  // halving would give 0.5 x 4 = 2.
  for (float c : r.colour) EXPECT_FLOAT_EQ(c, 1.0f);  // the halved intensity folded in
  // (identity moved by 1 along x) x the light's frame, inverted: -11; the box
  // scales x by 1 and then lifts the position row's y by 1.
  EXPECT_FLOAT_EQ(r.projection.m[3][0], -11.0f);
  EXPECT_FLOAT_EQ(r.projection.m[3][1], 1.0f);
  // The y scale is 1 / 8, so it follows the box's depth, not its height.
  EXPECT_FLOAT_EQ(r.projection.m[1][1], 0.125f);

  // A box without depth leaves all three scales at 1.
  l.depth = 0.0f;
  light_record_build(r, l);
  // Width and height are still set here, so one missing dimension switches off the scaling of all
  // three axes.
  EXPECT_FLOAT_EQ(r.projection.m[1][1], 1.0f);
  EXPECT_FLOAT_EQ(r.projection.m[2][2], 1.0f);

  root.children.count = path.keys.count = 0;
  root.children.data = nullptr;
  path.keys.data = nullptr;
}

// Array{RandomDelay, Simple, Clone{Intensity}} as a LIGHTBEHAVIOR image.
std::vector<uint8_t> behaviour_image(int32_t clone_count) {
  // Nodes are written parent first, each child straight after it: the array's three children
  // follow its count, and the intensity node belongs to the clone before it. A delay between 0 and
  // 0 leaves the time alone, so later nodes see the time the light came with.
  flicker_writer f;
  f.behaviour(0x51u, true);
  f.array(3);
  f.random_delay(0.0f, 0.0f);
  f.simple(1.0f, 0.0f, {{0.5f, 0.5f, 0.5f, 1.0f}});
  f.clone(clone_count, 1.0f, true);
  f.intensity(1.0f, 0.0f, {2.0f});
  return f.finish();
}

TEST_F(flicker_load, a_behaviour_tree_loads_evaluates_and_releases) {
  // The tree is loaded in place, so this buffer has to outlive each use of the behaviour and its
  // nodes.
  fixture_buffer bytes(behaviour_image(2));
  auto* b = mash_fixup_resource<LightBehavior>(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->root, nullptr);
  // The class is checked before the cast, because static_cast itself verifies nothing.
  ASSERT_TRUE(b->root->is_a(ArrayFlicker::mash_class_hash));
  const auto* array = static_cast<const ArrayFlicker*>(b->root);
  ASSERT_EQ(array->children.count, 3u);
  const auto* clone = static_cast<const CloneFlicker*>(array->children.data[2]);
  ASSERT_NE(clone->child, nullptr);
  EXPECT_EQ(clone->count, 2);
  EXPECT_TRUE(clone->child->is_a(IntensityFlicker::mash_class_hash));

  light_instance li = make_instance(1.0f);
  light_behavior_apply(*b, li);
  EXPECT_FLOAT_EQ(li.colour[0], 0.5f);
  EXPECT_EQ(li.colour[3], 0.0f);
  // The clone's two copies run at times 1 and 2 and have their own intensities doubled; the light
  // keeps its 1.
  EXPECT_FLOAT_EQ(li.intensity, 1.0f);  // the clone's copies are its own

  b->release_members();
  EXPECT_EQ(b->root, nullptr);
  // Reading the array after the release works because the node's memory belongs to the byte
  // buffer, which is still alive.
  EXPECT_EQ(array->children.count, 0u);
  EXPECT_EQ(array->children.data, nullptr);
}

TEST_F(flicker_load, refuses_bad_counts_as_no_op_nodes) {
  // A clone of more than 256 copies.
  fixture_buffer bytes(behaviour_image(257));
  auto* b = mash_fixup_resource<LightBehavior>(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(b, nullptr);
  const auto* clone = static_cast<const ArrayFlicker*>(b->root)->children.data[2];
  // 257 is one above max_count. The count is set to 0 instead of failing the load, so the rest of
  // the tree remains usable.
  EXPECT_EQ(static_cast<const CloneFlicker*>(clone)->count, 0);
  b->release_members();

  // A gobo sheet without cells.
  flicker_writer f;
  f.behaviour(0x52u, true);
  f.gobo_animation(1.0f, 0.0f, {0.0f, 1.0f, 1.0f}, {0.5f, 0.5f, 0.5f}, 4, {});
  fixture_buffer gobo(f.finish());
  b = mash_fixup_resource<LightBehavior>(gobo.data(), static_cast<uint32_t>(gobo.size()));
  ASSERT_NE(b, nullptr);
  light_instance li = make_instance(0.6f);
  light_behavior_apply(*b, li);
  // Had the node run, the scale here would be 0.5 and the w below 0, so the untouched identity
  // shows that it did nothing.
  EXPECT_EQ(li.projection.m[0][0], 1.0f);
  EXPECT_EQ(li.projection.m[3][3], 1.0f);
  b->release_members();
}

TEST_F(flicker_load, a_gobo_frame_list_loads_in_place_and_lets_go_on_release) {
  flicker_writer f;
  f.behaviour(0x53u, true);
  f.array(2);
  f.gobo_ifl(0.99f, 0.0f, {0x101u, 0x102u, 0x103u});
  f.intensity(0.0f, 0.0f, {0.5f});
  fixture_buffer bytes(f.finish());
  auto* b = mash_fixup_resource<LightBehavior>(bytes.data(), static_cast<uint32_t>(bytes.size()));
  ASSERT_NE(b, nullptr);
  const auto* array = static_cast<const ArrayFlicker*>(b->root);
  ASSERT_EQ(array->children.count, 2u);
  const auto* ifl = static_cast<const GoboIFLFlicker*>(array->children.data[0]);
  ASSERT_EQ(ifl->textures.count, 3u);
  EXPECT_EQ(ifl->textures.data[2]->texture_name, 0x103u);
  EXPECT_EQ(ifl->textures.data[2]->texture, nullptr);  // no such texture is loaded
  // The intensity node behind the list was read where the list ended.
  EXPECT_TRUE(array->children.data[1]->is_a(IntensityFlicker::mash_class_hash));

  int gobo = 0;
  light_instance li = make_instance(1.0f);
  // A non-null start value, so that the null found afterwards proves the node wrote its entry's
  // texture even though none was loaded.
  li.projected = &gobo;
  light_behavior_apply(*b, li);
  EXPECT_EQ(li.projected, nullptr);  // entry 2's texture
  // The intensity node read its key from behind the frame list, so this value would be wrong if
  // the list had been measured wrongly.
  EXPECT_FLOAT_EQ(li.intensity, 0.5f);

  b->release_members();
  EXPECT_EQ(ifl->textures.count, 0u);
  EXPECT_EQ(ifl->textures.data, nullptr);
}

}  // namespace
