#include "world/effects/particles/particle_generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/math/matrix4x4.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "entity/handles/entity_handle.h"
#include "entity/model/services/entity_world_services.h"
#include "interfaces/sound/sound_interface.h"
#include "world/effects/particles/efx_instance.h"

namespace {

class ParticleGenerator : public ::testing::Test {
 protected:
  void SetUp() override {
    entity_handle_table_init();
    pose.set_identity();
  }
  void TearDown() override {
    generators.clear();
    efx_set_current_time(0);
    entity_world.reset();
    entity_handle_table_free();
  }
  particle_generator* make(const char* name) {
    generators.push_back(std::make_unique<particle_generator>(string_hash(name)));
    particle_generator* g = generators.back().get();
    // The generator's own placement: its tear-down frees what a program-made
    // entity holds.
    if (g->local_po == nullptr) g->local_po = static_cast<matrix4x4*>(heap_alloc(sizeof(matrix4x4)));
    *g->local_po = pose;
    g->world_po = g->local_po;
    return g;
  }
  static std::vector<particle_generator*> listed() {
    std::vector<particle_generator*> out;
    for (particle_generator* g = particle_generators().head; g != nullptr; g = g->next) out.push_back(g);
    return out;
  }
  matrix4x4 pose;
  std::vector<std::unique_ptr<particle_generator>> generators;
};

TEST_F(ParticleGenerator, RegisteringLinksOnceAtTheHeadAndAsksToStartOnlyWhenTold) {
  particle_generator* a = make("a");
  particle_generator* b = make("b");
  a->control = 0xFF;
  a->distance = 3.0f;
  a->register_generator(false);
  b->register_generator(true);
  a->register_generator(false);  // again: still once
  EXPECT_EQ(listed(), (std::vector<particle_generator*>{b, a}));
  EXPECT_EQ(particle_generators().count, 2u);
  EXPECT_EQ(particle_generators().tail, a);
  EXPECT_EQ(a->control, 0u);
  EXPECT_EQ(b->control, particle_generator::control_start);
  EXPECT_EQ(a->distance, 150.0f);
  EXPECT_NE(a->flags & entity_base::flag_shown, 0u);
  EXPECT_EQ(a->run_state, particle_generator::run_registered);
  generators.clear();  // a generator that goes leaves the list
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_EQ(particle_generators().head, nullptr);
  EXPECT_EQ(particle_generators().tail, nullptr);
}

TEST_F(ParticleGenerator, VisibilityAsksForStartRestartOrStopAndLinksOnce) {
  using pg = particle_generator;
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
  efx_instance running;
  efx_set_current_time(77);
  for (const row& r : rows) {
    particle_generator* g = make("smoke");
    g->instance = r.running ? &running : nullptr;
    g->control = r.before;
    g->set_visible(r.on, false);
    g->set_visible(r.on, false);  // twice: linked once
    EXPECT_EQ(g->control, r.after) << r.on << r.running;
    EXPECT_EQ(g->run_state, pg::run_requested);
    EXPECT_EQ(particle_generators().count, 1u);
    const uint32_t stamped = (r.on && !r.running) ? 77u : 0u;
    EXPECT_EQ(g->start_time, stamped);
    EXPECT_EQ(g->last_update_time, stamped);
    g->instance = nullptr;
    generators.clear();
  }
}

TEST_F(ParticleGenerator, AGeneratorNotDrivenByVisibilityIgnoresIt) {
  particle_generator* g = make("torch");
  g->control = particle_generator::control_not_by_visibility;
  g->set_visible(true, false);
  EXPECT_EQ(g->control, particle_generator::control_not_by_visibility);
  EXPECT_FALSE(g->in_list());
  EXPECT_EQ(g->run_state, particle_generator::run_registered);
}

TEST_F(ParticleGenerator, StoppingEndsTheEffectDropsTheReferenceAndLeavesTheList) {
  particle_generator* g = make("fire");
  sound_interface* sound = create_sound_interface_on_demand(g);
  ASSERT_NE(sound, nullptr);
  g->register_generator(true);
  efx_instance effect;
  volatile int32_t held = 2;
  g->instance = &effect;
  g->instance_reference = &held;
  g->control |= particle_generator::control_handled;
  g->start_time = 5;
  g->sound_event = compute_string_hash("fire_out");
  ASSERT_EQ(sound->registered, 0);
  g->stop();
  EXPECT_TRUE(effect.stopped);
  EXPECT_EQ(effect.references.load(), 0);
  EXPECT_EQ(effect.lock.lock_word, 0u);  // given back
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(held, 1);
  EXPECT_EQ(g->instance_reference, nullptr);
  EXPECT_EQ(g->run_state, particle_generator::run_stopped);
  EXPECT_FALSE(g->in_list());
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_EQ(g->control & particle_generator::control_handled, 0u);
  EXPECT_EQ(g->start_time, 0u);
  EXPECT_EQ(sound->registered, 1);  // the first post registers the sound object

  // Stopping again: nothing left to end.
  g->stop();
  EXPECT_EQ(g->run_state, particle_generator::run_stopped);
  EXPECT_EQ(effect.references.load(), 0);
  EXPECT_EQ(held, 1);
}

TEST_F(ParticleGenerator, ALoadedGeneratorRegistersAskingToStartAndStopsWhenReleased) {
  particle_generator* g = make("steam");
  // Standing for a pack's image that the test, not the pack, holds.
  g->flags2 |= entity_base::flags2_image_not_owned;
  efx_instance stale;
  g->instance = &stale;  // bytes of the pack, not an effect of this run
  g->prev = g->next = g;
  g->post_unmash();
  EXPECT_EQ(g->instance, nullptr);
  EXPECT_EQ(listed(), std::vector<particle_generator*>{g});
  EXPECT_EQ(g->control, particle_generator::control_start);
  g->release_members();
  EXPECT_EQ(g->run_state, particle_generator::run_stopped);
  EXPECT_EQ(particle_generators().count, 0u);
  EXPECT_FALSE(stale.stopped);
}

}  // namespace
