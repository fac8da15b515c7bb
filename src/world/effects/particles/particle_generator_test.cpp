#include "world/effects/particles/particle_generator.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "entity/model/services/game_state.h"
#include "fixtures/effects/efxb_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "interfaces/sound/sound_interface.h"
#include "resources/apk/apk_package.h"
#include "resources/apk/apk_registry.h"
#include "world/effects/particles/efx.h"
#include "world/effects/particles/loading/efx_directory.h"
#include "world/effects/particles/simulation/efx_emission.h"
#include "world/effects/particles/efx_frame.h"
#include "world/effects/particles/efx_instances.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"
#include "entity/scene_entity_container.h"

namespace {

using pg = particle_generator;

// "smoke" emits every 100 ms for a second, each particle living 300 ms;
// "puff" is a burst of three particles of 200 ms and nothing after.
std::vector<efxb_writer::effect> effects() {
  efxb_writer::effect smoke;
  smoke.name = "smoke";
  smoke.duration_ms = 1000;
  efxb_writer::element stream;
  stream.rate = 100;
  stream.count = 0x7FFFFFFF;
  stream.set(fx_element_field::life_min, 300);
  smoke.group_a = {stream};
  efxb_writer::effect puff;
  puff.name = "puff";
  efxb_writer::element burst;
  burst.rate = 3;
  burst.set(fx_element_field::life_min, 200);
  puff.group_b = {burst};
  return {smoke, puff};
}

class ParticleGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    pose.set_identity();
    saved_bits = efx_resource_dictionary.random_bits;
    saved_pairs = efx_resource_dictionary.pairs_left;
    efx_init();
    state = efx_get_state();
    ASSERT_NE(state, nullptr);
  }
  void TearDown() override {
    for (auto& g : generators) g->stop();
    generators.clear();
    for (apk_directory* dir : open) apk_close(dir);
    efx_shutdown();
    efx_resource_dictionary.random_bits = saved_bits;
    efx_resource_dictionary.pairs_left = saved_pairs;
    entity_world.reset();
    entity_regions.reset();
    scene_entity_world.reset();
    entity_handle_table_free();
  }
  void load(const std::vector<efxb_writer::effect>& list) {
    auto& buffer = buffers.emplace_back(std::make_unique<fixture_buffer>(efxb_writer::package(list), 16));
    apk_directory* dir = apk_open(buffer->data(), buffer->size());
    ASSERT_NE(dir, nullptr);
    open.push_back(dir);
  }
  particle_generator* make(const char* name, const char* effect = nullptr) {
    generators.push_back(std::make_unique<particle_generator>(string_hash(name)));
    particle_generator* g = generators.back().get();
    // The generator's own placement: its tear-down frees what a program-made
    // entity holds.
    if (g->local_po == nullptr) g->local_po = static_cast<matrix4x4*>(heap_alloc(sizeof(matrix4x4)));
    *g->local_po = pose;
    g->world_po = g->local_po;
    if (effect != nullptr) g->effect_name = compute_string_hash(effect);
    return g;
  }
  // A generator that has been through its marking frame, its start and the
  // frame that takes it on.
  particle_generator* running(const char* effect) {
    particle_generator* g = make("running", effect);
    g->register_generator(true);
    frame();
    frame();
    frame();
    EXPECT_NE(g->instance, nullptr);
    return g;
  }
  static std::vector<particle_generator*> listed() {
    std::vector<particle_generator*> out;
    for (particle_generator* g = particle_generators().head; g != nullptr; g = g->next) out.push_back(g);
    return out;
  }
  void frame() { particle_generator_update(0.05f); }
  uint32_t uses(const char* effect) {
    FxEffectDirectoryEntry* entry = efx_directory_find_entry(compute_string_hash(effect));
    return entry != nullptr ? entry->use_count : 0xFFFFFFFFu;
  }

  matrix4x4 pose;
  efx_state* state = nullptr;
  std::vector<std::unique_ptr<particle_generator>> generators;
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  std::vector<apk_directory*> open;
  uint32_t saved_bits = 0, saved_pairs = 0;
};

TEST_F(ParticleGenerator, RegisteringLinksOnceAtTheHeadAndAsksToStartOnlyWhenTold) {
  particle_generator* a = make("a");
  particle_generator* b = make("b");
  a->control = 0xFF;
  a->visual_radius = 3.0f;
  a->register_generator(false);
  b->register_generator(true);
  a->register_generator(false);  // again: still once
  EXPECT_EQ(listed(), (std::vector<particle_generator*>{b, a}));
  EXPECT_EQ(particle_generators().count, 2u);
  EXPECT_EQ(particle_generators().tail, a);
  EXPECT_EQ(a->control, 0u);
  EXPECT_EQ(b->control, pg::control_start);
  EXPECT_EQ(a->visual_radius, 150.0f);
  EXPECT_EQ(a->get_visual_radius(), 150.0f);
  EXPECT_NE(a->flags & entity_base::flag_shown, 0u);
  EXPECT_EQ(a->run_state, pg::run_registered);
  generators.clear();  // a generator that goes leaves the list
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_EQ(particle_generators().head, nullptr);
  EXPECT_EQ(particle_generators().tail, nullptr);
}

TEST_F(ParticleGenerator, VisibilityAsksForStartRestartOrStopAndLinksOnce) {
  struct row {
    bool on;
    bool running;
    uint32_t before;
    uint32_t after;
  } rows[] = {
      {true, false, pg::control_stop | pg::control_restart | pg::control_handled, pg::control_start},
      {true, true, pg::control_start | pg::control_stop | pg::control_handled, pg::control_restart},
      {false, true, pg::control_start | pg::control_restart | pg::control_handled,
       pg::control_stop | pg::control_handled},
      {false, false, pg::control_start | pg::control_restart | pg::control_handled, pg::control_handled},
  };
  FxInstance playing{};  // only its presence is read
  state->time_ms = 77;
  for (const row& r : rows) {
    particle_generator* g = make("smoke");
    g->instance = r.running ? &playing : nullptr;
    g->control = r.before;
    g->set_visible(r.on, false);
    g->set_visible(r.on, false);  // twice: linked once
    EXPECT_EQ(g->control, r.after) << r.on << r.running;
    EXPECT_EQ(g->run_state, pg::run_requested);
    EXPECT_EQ(particle_generators().count, 1u);
    const int32_t stamped = (r.on && !r.running) ? 77 : 0;
    EXPECT_EQ(g->start_time, stamped);
    EXPECT_EQ(g->last_update_time, stamped);
    g->instance = nullptr;
    generators.clear();
  }
}

TEST_F(ParticleGenerator, AGeneratorNotDrivenByVisibilityIgnoresIt) {
  particle_generator* g = make("torch");
  g->control = pg::control_not_by_visibility;
  g->set_visible(true, false);
  EXPECT_EQ(g->control, pg::control_not_by_visibility);
  EXPECT_FALSE(g->in_list());
  EXPECT_EQ(g->run_state, pg::run_registered);
}

// Marked in the frame it is first met, started in the next at the time read
// before that frame's advance, then moved to its transform every frame.
TEST_F(ParticleGenerator, ANewGeneratorStartsInItsSecondFrameAndFollowsItsTransform) {
  load(effects());
  pose.m[3][0] = 1.0f;
  pose.m[3][1] = 2.0f;
  pose.m[3][2] = 3.0f;
  pose.m[0][3] = 7.0f;  // a dirty fourth column is not the emitter's
  particle_generator* g = make("gen", "smoke");
  g->register_generator(true);
  frame();
  EXPECT_EQ(g->run_state, pg::run_requested);
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(g->control, pg::control_start);
  const int32_t before = efx_get_time_ms();
  frame();
  FxInstance* instance = g->instance;
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(g->control, 0u);  // taken on (registered for drawing) by its next step
  EXPECT_EQ(g->start_time, before);
  EXPECT_EQ(g->last_update_time, before);
  EXPECT_EQ(instance->start_time, before);
  EXPECT_EQ(instance->last_time, efx_get_time_ms());  // brought to the frame's time by the update
  EXPECT_EQ(instance->target_transform.m[3][1], 2.0f);
  EXPECT_EQ(instance->target_transform.m[0][3], 0.0f);
  EXPECT_EQ(uses("smoke"), 2u);  // the generator's and the instance's
  EXPECT_EQ(instance->directory_entry, g->entry);

  g->local_po->m[3][1] = 9.0f;
  frame();
  EXPECT_EQ(instance->target_transform.m[3][1], 9.0f);
  EXPECT_EQ(g->control, pg::control_handled);

  // Shown again while it plays: the same instance restarts at the stored time.
  g->flags &= ~entity_base::flag_visible;
  g->set_visible(true, false);
  EXPECT_EQ(g->control, pg::control_restart);
  frame();
  EXPECT_EQ(g->instance, instance);
  EXPECT_EQ(instance->start_time, before);
  EXPECT_EQ(g->control & pg::control_restart, 0u);
}

// While the game is paused the particle frame does nothing: the runtime's
// clock stands and a new generator waits; unpaused, it goes on.
TEST_F(ParticleGenerator, APausedGameSkipsTheWholeParticleFrame) {
  load(effects());
  scoped_game_state with_pause(g_game_state);
  bool& paused = g_game_state.paused;
  paused = false;
  particle_generator* g = make("gen_paused", "smoke");
  g->register_generator(true);
  paused = true;
  const int32_t before = efx_get_time_ms();
  frame();
  frame();
  EXPECT_EQ(efx_get_time_ms(), before);
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_NE(g->run_state, pg::run_requested) << "not even marked";
  paused = false;
  frame();
  EXPECT_EQ(g->run_state, pg::run_requested);
  frame();
  EXPECT_NE(g->instance, nullptr);
  EXPECT_GT(efx_get_time_ms(), before);
}

// A start for a name the directory does not have yet is tried every frame;
// a restart or a stop asked for meanwhile waits for the start.
TEST_F(ParticleGenerator, AStartWaitsForItsEffectAndOtherRequestsWaitForTheStart) {
  particle_generator* g = make("late", "puff");
  g->register_generator(true);
  g->control |= pg::control_restart | pg::control_stop;
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(g->entry, nullptr);
  EXPECT_EQ(g->control, pg::control_start | pg::control_restart | pg::control_stop);
  EXPECT_TRUE(g->in_list());
  load(effects());
  frame();
  ASSERT_NE(g->instance, nullptr);
  EXPECT_EQ(g->control, pg::control_restart | pg::control_stop);
  frame();
  EXPECT_EQ(g->control & pg::control_restart, 0u);
  EXPECT_NE(g->control & pg::control_stop, 0u);
}

// Hidden or shown, a generator whose instance has finished is retired: out
// of the list, radius 0, its instance released and its entry given back.
TEST_F(ParticleGenerator, AGeneratorRetiresOnceItsInstanceHasFinished) {
  load(effects());
  struct row {
    const char* effect;
    bool visible;
    int32_t retired_after;  // ms from registration to the end of the frame that retires it
  } rows[] = {
      // Burst at 50 ms, gone with the update to 250: retired by the next step.
      {"puff", false, 300},
      // Emits until its second has passed (the last at 1050), and that
      // particle goes with the update to 1350.
      {"smoke", true, 1400},
  };
  for (const row& r : rows) {
    particle_generator* g = make("gen", r.effect);
    if (r.visible) g->flags |= entity_base::flag_visible;
    g->register_generator(true);
    const int32_t registered = efx_get_time_ms();
    int32_t retired_after = -1;
    FxInstance* instance = nullptr;
    for (int i = 0; i < 100 && retired_after < 0; ++i) {
      frame();
      if (g->instance != nullptr) instance = g->instance;
      if (!g->in_list()) retired_after = efx_get_time_ms() - registered;
    }
    EXPECT_EQ(retired_after, r.retired_after) << r.effect;
    EXPECT_EQ(g->run_state, pg::run_stopped);
    EXPECT_EQ(g->visual_radius, 0.0f);
    EXPECT_EQ(g->instance, nullptr);
    EXPECT_EQ(g->entry, nullptr);
    EXPECT_EQ(uses(r.effect), 0u);
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(efx_instance_count(instance), 0u);
    generators.clear();
  }
}

TEST_F(ParticleGenerator, HidingStopsAndRetiresItAndShowingStartsAFreshInstance) {
  load(effects());
  particle_generator* g = running("smoke");
  g->flags |= entity_base::flag_visible;
  FxInstance* first = g->instance;
  ASSERT_GT(state->particles_in_use, 0);
  g->set_visible(false, false);
  EXPECT_EQ(g->control, pg::control_handled | pg::control_stop);
  frame();
  EXPECT_EQ(state->particles_in_use, 0);
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_FALSE(g->in_list());
  EXPECT_EQ(efx_instance_count(first), 0u);
  EXPECT_EQ(uses("smoke"), 0u);

  g->set_visible(true, false);
  const int32_t shown = efx_get_time_ms();
  EXPECT_EQ(g->start_time, shown);
  frame();  // no marking frame: it is already running
  ASSERT_NE(g->instance, nullptr);
  EXPECT_EQ(g->instance->start_time, shown);
  EXPECT_TRUE(g->in_list());
}

TEST_F(ParticleGenerator, StoppingEndsTheEffectDropsTheEntryAndLeavesTheList) {
  load(effects());
  particle_generator* g = running("smoke");
  sound_interface* sound = create_sound_interface_on_demand(g);
  ASSERT_NE(sound, nullptr);
  FxInstance* instance = g->instance;
  g->sound_event = compute_string_hash("smoke_out");
  ASSERT_EQ(uses("smoke"), 2u);
  ASSERT_EQ(sound->registered, 0);
  g->stop();
  EXPECT_EQ(efx_instance_count(instance), 0u);  // cleared and released: freed
  EXPECT_EQ(instance->definition, nullptr);
  EXPECT_EQ(instance->refs >> 28, 0u);  // its lock given back
  EXPECT_EQ(state->particles_in_use, 0);
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(g->entry, nullptr);
  EXPECT_EQ(uses("smoke"), 0u);
  EXPECT_EQ(g->run_state, pg::run_stopped);
  EXPECT_FALSE(g->in_list());
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_EQ(g->control & pg::control_handled, 0u);
  EXPECT_EQ(g->start_time, 0);
  EXPECT_EQ(sound->registered, 1);  // the first post registers the sound object

  // Stopping again: nothing left to end.
  g->stop();
  EXPECT_EQ(g->run_state, pg::run_stopped);
  EXPECT_EQ(uses("smoke"), 0u);
}

TEST_F(ParticleGenerator, ALoadedGeneratorRegistersAskingToStartAndStopsWhenReleased) {
  particle_generator* g = make("steam", "steam_fx");
  // Standing for a pack's image that the test, not the pack, holds.
  g->flags2 |= entity_base::flags2_image_not_owned;
  FxInstance stale{};
  g->instance = &stale;  // bytes of the pack, not an instance of this run
  g->entry = reinterpret_cast<FxEffectDirectoryEntry*>(&stale);
  g->prev = g->next = g;
  g->post_unmash();
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(g->entry, nullptr);
  EXPECT_EQ(g->effect_name, compute_string_hash("steam_fx"));  // data, kept
  EXPECT_EQ(listed(), std::vector<particle_generator*>{g});
  EXPECT_EQ(g->control, pg::control_start);
  g->release_members();
  EXPECT_EQ(g->run_state, pg::run_stopped);
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_EQ(stale.refs, 0u);
}

// Generators that outlive the runtime let go of what was in its blocks
// without touching them.
TEST_F(ParticleGenerator, StoppingAfterTheRuntimeHasGoneTouchesNothingOfIt) {
  load(effects());
  particle_generator* g = running("smoke");
  for (apk_directory* dir : open) apk_close(dir);
  open.clear();
  efx_shutdown();
  g->stop();
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(g->entry, nullptr);
  EXPECT_EQ(g->run_state, pg::run_stopped);
  // The directory's pools are whole: a new run finds both effects again.
  efx_init();
  load(effects());
  EXPECT_NE(efx_directory_find_entry(compute_string_hash("smoke")), nullptr);
  EXPECT_NE(efx_directory_find_entry(compute_string_hash("puff")), nullptr);
  EXPECT_EQ(uses("smoke"), 0u);
}

// The run states under both sets of names: registration, visibility and the
// frame use the one field.
TEST_F(ParticleGenerator, RunStatesAreNewRunningAndFinishedUnderBothNames) {
  static_assert(pg::state_new == 0 && pg::state_running == 1 && pg::state_finished == 2);
  static_assert(pg::run_registered == pg::state_new && pg::run_requested == pg::state_running &&
                pg::run_stopped == pg::state_finished);
  load(effects());
  particle_generator* g = make("gen", "smoke");
  g->register_generator(true);
  EXPECT_EQ(g->run_state, pg::state_new);
  frame();
  EXPECT_EQ(g->run_state, pg::state_running);
  g->stop();
  EXPECT_EQ(g->run_state, pg::state_finished);
  g->set_visible(true, false);
  EXPECT_EQ(g->run_state, pg::state_running) << "shown again: back in the list, running";
}

// The record holds the visibility each listed generator had when it was
// taken; one listed afterwards counts as hidden until the next record.
TEST_F(ParticleGenerator, TheFrameRecordKeepsTheVisibilityOfTakingTime) {
  particle_generator* shown = make("shown", "smoke");
  particle_generator* hidden = make("hidden", "smoke");
  shown->flags |= entity_base::flag_visible;
  shown->register_generator(false);
  hidden->register_generator(false);
  hidden->flags &= ~entity_base::flag_visible;
  particle_frame_record record;
  particle_frame_take_record(record, 0.05f);
  EXPECT_EQ(record.frame_time, 0.05f);
  EXPECT_FALSE(record.has_camera);
  EXPECT_TRUE(record.visible_of(shown));
  EXPECT_FALSE(record.visible_of(hidden));
  shown->flags &= ~entity_base::flag_visible;
  hidden->flags |= entity_base::flag_visible;
  particle_generator* late = make("late", "smoke");
  late->flags |= entity_base::flag_visible;
  late->register_generator(false);
  EXPECT_TRUE(record.visible_of(shown));
  EXPECT_FALSE(record.visible_of(hidden));
  EXPECT_FALSE(record.visible_of(late));
  particle_frame_take_record(record, 0.05f);
  EXPECT_FALSE(record.visible_of(shown));
  EXPECT_TRUE(record.visible_of(hidden));
  EXPECT_TRUE(record.visible_of(late));
  EXPECT_EQ(record.visible.size(), 3u);
}

// The job's step reads and clears the requests under the generator's lock;
// a request made meanwhile waits for that lock rather than being lost to
// the step's write.
TEST_F(ParticleGenerator, ShowingWaitsForTheStepThatHoldsTheGenerator) {
  particle_generator* g = make("smoke", "smoke");
  g->register_generator(false);
  recursive_lock_enter(&g->lock);  // as a step in progress holds it
  std::atomic<bool> shown{false};
  std::thread main_thread([&] {
    g->set_visible(true, false);
    shown.store(true);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(shown.load());
  EXPECT_EQ(g->control & pg::control_start, 0u) << "a request made while the step held the generator";
  recursive_lock_release(&g->lock);
  main_thread.join();
  EXPECT_TRUE(shown.load());
  EXPECT_NE(g->control & pg::control_start, 0u);
}

// The particle job walks the live list while the main thread creates,
// shows, hides, stops and destroys generators: the walk never steps a
// generator that has gone (the sanitizer build reports any that it does)
// and the list ends consistent.
TEST_F(ParticleGenerator, TheJobWalksBesideGeneratorsShownHiddenAndDestroyed) {
  load(effects());
  particle_frame_record record;  // no visibility: each is judged by its instance
  record.frame_time = 0.05f;
  std::atomic<bool> done{false};
  std::atomic<int> frames{0};
  std::thread job([&] {
    while (!done.load()) {
      particle_frame_job(record);
      frames.fetch_add(1);
    }
  });
  const char* names[] = {"smoke", "puff", "not_loaded"};
  std::vector<std::unique_ptr<particle_generator>> live;
  while (frames.load() == 0) std::this_thread::yield();
  const int first_frames = frames.load();
  const char* rounds_text = std::getenv("RUVADE_STRESS_ROUNDS");  // fewer under the thread checker
  const int rounds = rounds_text != nullptr && std::atoi(rounds_text) > 0 ? std::atoi(rounds_text) : 20000;
  for (int round = 0; round < rounds; ++round) {
    auto g = std::make_unique<particle_generator>(string_hash("stress"));
    if (g->local_po == nullptr) g->local_po = static_cast<matrix4x4*>(heap_alloc(sizeof(matrix4x4)));
    *g->local_po = pose;
    g->world_po = g->local_po;
    g->effect_name = compute_string_hash(names[round % 3]);
    g->register_generator(true);
    live.push_back(std::move(g));
    for (size_t i = 0; i < live.size(); ++i) live[i]->set_visible((round + i) % 3 != 0, false);
    if (live.size() > 6) {
      // One that never found its effect holds nothing of the runtime and
      // is destroyed as it is; the others are stopped first, as a release
      // does.
      const size_t at = static_cast<size_t>(round) % live.size();
      if (live[at]->effect_name != compute_string_hash("not_loaded")) live[at]->stop();
      live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
    }
  }
  done.store(true);
  job.join();
  EXPECT_GT(frames.load(), first_frames) << "the job ran beside the rounds";
  for (auto& g : live) g->stop();
  live.clear();
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_EQ(particle_generators().head, nullptr);
  EXPECT_EQ(particle_generators().tail, nullptr);
}

}  // namespace
