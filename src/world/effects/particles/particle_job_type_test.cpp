#include "world/effects/particles/particle_job_type.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "core/base/process_flags.h"
#include "core/jobs/job_batch.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/entity.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/effects/ise_effect_services.h"
#include "resources/apk/apk_package.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/simulation/efx_geometry.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/draw/efx_marks.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"
#include "world/effects/particles/particle_generator.h"
#include "entity/scene_entity_container.h"

namespace {

using efxb_writer::bits;
using efxb_writer::effect;
using efxb_writer::element;
using namespace fx_element_field;

constexpr uint32_t seeded = fx_element_flags::seeded_random;
constexpr uint32_t world_velocity = fx_element_flags::world_space_velocity;

// One interval whose two samples have these world-space bases and ranges
// (units per ms; the ranges are scaled by the particle's random values).
void world_velocity_curve(element& e, const float base[3], const float range[3]) {
  for (uint32_t sample = 0; sample < 2; ++sample)
    for (uint32_t k = 0; k < 3; ++k) {
      e.velocity(96 * sample + 4 * (12 + k), base[k]);
      e.velocity(96 * sample + 4 * (15 + k), range[k]);
    }
}

// The scene: a fountain whose colliding drops bounce on the ground and die
// into a burst of sparks, with a burst of its own at each start; a ribbon
// trail with a sprite that follows its emitter; scorch marks, animated ones
// that go with their particles and a static one at each start. Every
// definition is seeded, so the randomness of a spawn comes from its start
// time and not from the thread's rand().
std::vector<effect> scene_effects() {
  effect fountain;
  fountain.name = "fountain";
  fountain.duration_ms = 12000;
  element drops;
  drops.flags = seeded | fx_element_flags::collides | world_velocity;
  drops.rate = 40;
  drops.count = 0x7FFFFFFF;
  drops.death_effect = "sparks";
  drops.set(life_min, 1500).set(life_range, 500);
  drops.set(gravity, 1.0f).set(gravity_range, 0.2f);
  drops.set(restitution, 0.5f).set(restitution_range, 0.2f);
  for (uint32_t k = 0; k < 3; ++k) {
    drops.set(static_cast<uint32_t>(offsetof(FxElement, collision_min)) + 4 * k, -0.05f);
    drops.set(static_cast<uint32_t>(offsetof(FxElement, collision_max)) + 4 * k, 0.05f);
  }
  const float up[3] = {-0.002f, 0.004f, -0.002f}, spread[3] = {0.004f, 0.002f, 0.004f};
  world_velocity_curve(drops, up, spread);
  element splash;
  splash.flags = seeded | world_velocity;
  splash.rate = 6;
  splash.count = 4;
  splash.set(life_min, 600).set(gravity, 0.5f);
  const float out[3] = {-0.003f, 0.002f, -0.003f}, wide[3] = {0.006f, 0.001f, 0.006f};
  world_velocity_curve(splash, out, wide);
  fountain.group_a = {drops};
  fountain.group_b = {splash};

  effect sparks;
  sparks.name = "sparks";
  element spark;
  spark.flags = seeded | world_velocity;
  spark.rate = 2;
  spark.set(life_min, 150);
  const float rise[3] = {0.0f, 0.004f, 0.0f}, jitter[3] = {0.002f, 0.002f, 0.002f};
  world_velocity_curve(spark, rise, jitter);
  sparks.group_b = {spark};

  effect ribbon;
  ribbon.name = "ribbon";
  ribbon.duration_ms = 60000;
  element trail;
  trail.type = fx_element_trail;
  trail.flags = seeded;
  trail.trail_definition = {0, 100, 25};  // a point every 0.25 of path
  trail.set(life_min, 600);
  element follower;
  follower.flags = seeded | fx_element_flags::frame_target;
  follower.rate = 200;
  follower.count = 0x7FFFFFFF;
  follower.set(life_min, 300);
  ribbon.group_a = {trail, follower};

  effect scorch;
  scorch.name = "scorch";
  scorch.duration_ms = 60000;
  element burn;
  burn.type = fx_element_mark;
  burn.flags = seeded;
  burn.rate = 250;
  burn.count = 0x7FFFFFFF;
  burn.visuals = {"scorch_material"};
  burn.set(life_min, 700);
  element stain;
  stain.type = fx_element_mark;
  stain.flags = seeded | 0x10000000u;  // its own height
  stain.rate = 1;
  stain.visuals = {"stain_material"};
  for (uint32_t sample = 0; sample < 2; ++sample) {
    stain.visual(48 * sample + 0, 0x804020FFu);
    stain.visual(48 * sample + 24, 0x20408080u);
    stain.visual(48 * sample + 12, bits(1.5f));
    stain.visual(48 * sample + 16, bits(0.75f));
    stain.visual(48 * sample + 20, bits(2.0f));
  }
  scorch.group_a = {burn};
  scorch.group_b = {stain};
  return {fountain, sparks, ribbon, scorch};
}

// FNV-1a over the records' bytes. Pointers would differ between runs, so a
// definition is hashed by its name hash, an entry by its key and a mark's
// owner by its particle's link; a mark's stamp goes in by its age, as the
// marks' frame counter carries on from run to run.
struct record_hash {
  uint64_t value = 1469598103934665603ull;
  void bytes(const void* data, size_t n) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void field(const T& v) {
    bytes(&v, sizeof v);
  }
};

uint64_t hash_particle_records(efx_state* state) {
  record_hash h;
  h.field(state->time_ms);
  h.field(state->frame_number);
  h.field(state->particles_in_use);
  h.field(state->trails_in_use);
  h.field(state->trail_points_in_use);
  const uint32_t published = state->ring_published;
  for (uint32_t p = state->ring_tail; p != published; ++p) {
    const uint16_t slot = state->ring_slots[p % efx_instance_capacity];
    const FxInstance& in = state->instances[slot];
    h.field(slot);
    h.field(in.definition != nullptr ? in.definition->hash : 0u);
    h.field(in.directory_entry != nullptr ? in.directory_entry->key : 0u);
    h.field(in.refs);
    h.bytes(&in.sprite_list, offsetof(FxInstance, directory_entry) - offsetof(FxInstance, sprite_list));
    h.bytes(&in.start_time, offsetof(FxInstance, culled) + 1 - offsetof(FxInstance, start_time));
    if (in.definition == nullptr) continue;
    for (uint16_t head : {in.sprite_list, in.other_list})
      for (const FxParticle* q = efx_particle_at(state, head); q != nullptr; q = efx_particle_at(state, q->next))
        h.field(*q);
    for (const FxTrail* t = efx_trail_at(state, in.trail_list); t != nullptr; t = efx_trail_at(state, t->next)) {
      h.field(*t);
      for (const FxTrailPoint* q = efx_trail_point_at(state, t->first_point); q != nullptr;
           q = efx_trail_point_at(state, q->next))
        h.bytes(q, offsetof(FxTrailPoint, pad));
    }
  }
  const efx_marks* marks = efx_get_marks();
  h.field(marks->free_head);
  for (uint16_t n = marks->draw_head; n != efx_no_mark; n = marks->records[n].next) {
    const FxMark& m = marks->records[n];
    h.field(n);
    h.field(m.prev);
    h.field(marks->frame_counter - m.stamp);
    h.field(m.owner != nullptr ? efx_particle_link(state, m.owner) : efx_no_link);
    h.bytes(&m.radius, sizeof(FxMark) - offsetof(FxMark, radius));
  }
  return h.value;
}

// The thread the particle step last ran on, seen through its job callback.
// That the step takes the camera from the job's record, filled on the main
// thread when the job is queued, and never from the game's record while it
// runs, is shown by AnUnwaitedJobKeepsItsCameraWhenTheNextStepTakesARecord.
std::atomic<bool> step_ran{false};
std::atomic<bool> step_off_main{false};
std::thread::id main_thread;
jq_callback particle_callback = nullptr;
void watched_particle_job(jq_job* job) {
  if (std::this_thread::get_id() != main_thread) step_off_main.store(true);
  step_ran.store(true);
  particle_callback(job);
}

struct scene_result {
  uint64_t hash;
  int frames_off_main;
  int particles, trail_points, marks;
};

// 600 frames of the scene with the particle step as the game runs it: one
// job a frame, waited for later in the frame.
scene_result play_scene(bool on_worker) {
  const bool jobs_were = jobs_enabled;
  // On the workers the job is queued urgent only with the spread rules
  // waived: else a lone job is left to the waiting thread.
  const bool rules_were = jq_spread_rules_waived;
  if (on_worker) {
    jq_spread_rules_waived = true;
    jobs_enabled = true;
    jq_init();
    jq_set_job_capacity(64);
    jq_set_job_type_capacity(4);
    jq_set_worker_count(2);
    particle_frame_advance_job_type.register_type();
  }
  main_thread = std::this_thread::get_id();
  particle_callback = particle_frame_advance_job_type.descriptor.callback;
  particle_frame_advance_job_type.descriptor.callback = watched_particle_job;
  game_state_record no_camera = g_game_state;
  no_camera.current_camera = nullptr;
  scoped_game_state game(no_camera);

  efx_init();
  fixture_buffer buffer(efxb_writer::package(scene_effects()), 16);
  apk_directory* dir = apk_open(buffer.data(), buffer.size());
  EXPECT_NE(dir, nullptr);

  std::vector<std::unique_ptr<particle_generator>> generators;
  auto place = [&](const char* effect_name, float x, float y, float z) {
    generators.push_back(std::make_unique<particle_generator>(string_hash(effect_name)));
    particle_generator* g = generators.back().get();
    // Its own placement, which its tear-down frees.
    if (g->local_po == nullptr) g->local_po = static_cast<matrix4x4*>(heap_alloc(sizeof(matrix4x4)));
    g->local_po->set_identity();
    g->local_po->m[3][0] = x;
    g->local_po->m[3][1] = y;
    g->local_po->m[3][2] = z;
    g->world_po = g->local_po;
    g->effect_name = compute_string_hash(effect_name);
    g->flags |= entity_base::flag_visible;
    g->register_generator(true);
    return g;
  };
  place("fountain", 0.0f, 2.0f, 0.0f);
  particle_generator* ribbon = place("ribbon", 3.0f, 1.0f, 0.0f);
  particle_generator* scorch = place("scorch", 4.0f, 0.0f, -3.0f);

  int off_main = 0;
  for (int frame = 0; frame < 600; ++frame) {
    const float angle = 0.05f * static_cast<float>(frame);
    ribbon->local_po->m[3][0] = 3.0f * std::cos(angle);
    ribbon->local_po->m[3][2] = 3.0f * std::sin(angle);
    if (frame == 200) scorch->set_visible(false, false);
    if (frame == 250) place("fountain", -4.0f, 3.0f, 2.0f);
    if (frame == 320) scorch->set_visible(true, false);
    if (frame == 400) ribbon->set_visible(true, false);  // playing: a restart
    step_ran.store(false);
    step_off_main.store(false);
    particles_frame_advance(1.0f / 30.0f);
    if (on_worker) {
      // Give a worker the time to take the job before this thread's wait
      // would run it itself.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      while (!step_ran.load() && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    }
    particle_wait_jobs_once(0, 0);
    off_main += step_off_main.load() ? 1 : 0;
  }

  efx_state* state = efx_get_state();
  scene_result result{hash_particle_records(state), off_main, state->particles_in_use, state->trail_points_in_use, 0};
  for (const FxMark& m : efx_get_marks()->records) result.marks += m.stamp != efx_mark_free_stamp;

  for (auto& g : generators) g->stop();
  generators.clear();
  apk_close(dir);
  efx_shutdown();
  if (on_worker) {
    particle_frame_advance_job_type.unregister_type();
    jq_stop();
    jq_shutdown();
  }
  particle_frame_advance_job_type.descriptor.callback = particle_callback;
  jobs_enabled = jobs_were;
  jq_spread_rules_waived = rules_were;
  return result;
}

class ParticleStep : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
  }
  void TearDown() override {
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
  uint32_t saved_bits = 0, saved_pairs = 0;
};

// Every particle record after 600 frames of the scene is the same whether
// the particle step ran on a worker or on the main thread, and the same as
// when this hash was taken: a change in emission, simulation, marks or the
// generators' frame that moves any particle shows here.
TEST_F(ParticleStep, TheSceneEndsInTheSameRecordsOnAWorkerAndOnTheMainThread) {
  const scene_result main_run = play_scene(false);
  EXPECT_EQ(main_run.frames_off_main, 0);
  // The scene is alive at the end: particles, trail points and marks.
  EXPECT_GT(main_run.particles, 0);
  EXPECT_GT(main_run.trail_points, 0);
  EXPECT_GT(main_run.marks, 1);
  const scene_result worker_run = play_scene(true);
  EXPECT_GT(worker_run.frames_off_main, 0);
  EXPECT_EQ(worker_run.hash, main_run.hash);
  EXPECT_EQ(worker_run.particles, main_run.particles);
  EXPECT_EQ(main_run.hash, 0x56a0b19d5e333210ull) << std::hex << main_run.hash;
}

// A frame step whose job was not waited for lets that job finish with the
// record it was given before the next step takes the camera again.
TEST_F(ParticleStep, AnUnwaitedJobKeepsItsCameraWhenTheNextStepTakesARecord) {
  const bool jobs_were = jobs_enabled;
  jobs_enabled = true;
  jq_init();
  jq_set_job_capacity(8);
  jq_set_job_type_capacity(4);
  jq_set_worker_count(0);  // jobs wait in the queue until this thread waits
  particle_frame_advance_job_type.register_type();
  // The camera's own transform, which it frees when it goes.
  auto camera = std::make_unique<entity>(string_hash("camera"), 0);
  camera->local_po->set_identity();
  camera->world_po = camera->local_po;
  game_state_record with_camera = g_game_state;
  with_camera.current_camera = camera.get();
  scoped_game_state game(with_camera);
  efx_init();

  camera->local_po->m[3][0] = 1.0f;
  particles_frame_advance(0.05f);
  EXPECT_EQ(efx_get_state()->current_view.camera.m[3][0], 0.0f) << "queued, not run";
  camera->local_po->m[3][0] = 2.0f;
  particles_frame_advance(0.05f);
  EXPECT_EQ(efx_get_state()->current_view.camera.m[3][0], 1.0f) << "the first job ran with its own camera";
  particle_wait_jobs_once(0, 0);
  EXPECT_EQ(efx_get_state()->current_view.camera.m[3][0], 2.0f);

  efx_shutdown();
  particle_frame_advance_job_type.unregister_type();
  jq_stop();
  jq_shutdown();
  jobs_enabled = jobs_were;
}

}  // namespace
