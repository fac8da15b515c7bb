#include "world/effects/ise_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "world/effects/ise_component.h"
#include "world/effects/ise_effect.h"
#include "world/effects/kinds/ise_kinds.h"
#include "world/effects/trails/ise_trail.h"
#include "world/effects/ise_test_effects.h"

namespace {

using ise_test::log;
using ise_test::Probe;

uint32_t h(const char* s) { return compute_string_hash(s); }

class IseManager : public ::testing::Test {
 protected:
  void SetUp() override {
    manager()->clear_effects();
    log().clear();
  }
  void TearDown() override {
    manager()->clear_effects();
    log().clear();
  }
  static Ise::Manager* manager() { return Ise::Manager::instance(); }
  bool live(Ise::Effect* e) {
    std::vector<Ise::Effect*> a = manager()->active_effects();
    return std::find(a.begin(), a.end(), e) != a.end();
  }
  ise_test::run_time_library lib;
  ise_test::callbacks calls;
};

TEST_F(IseManager, AnUnknownNameGivesNoEffect) {
  EXPECT_EQ(manager()->create_effect(h("nothing"), nullptr, 1), nullptr);
  EXPECT_TRUE(manager()->active_effects().empty());
}

// States 0 and 1 are left alone, 2 to 4 updated, 5 told, retired and
// deleted in the same update; the finish a kind sets in its Update is seen
// by the next update.
TEST_F(IseManager, EachStateGetsItsTreatmentInOneUpdate) {
  lib.add(ise_test::definition(h("a"), 'a'));
  struct row {
    uint32_t state;
    const char* expected;
  } rows[] = {
      {0, ""}, {1, ""}, {2, "x update"}, {3, "x update"}, {4, "x update"},
      {5, "x finished|x stop 1|x released"},
  };
  for (const row& r : rows) {
    Probe* e = static_cast<Probe*>(manager()->create_effect(h("a"), nullptr, 7));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->id, 7u);
    EXPECT_EQ(e->state, Ise::state_started);
    e->tag = 'x';
    e->callbacks = &calls;
    e->SetState(r.state);
    log().clear();
    manager()->update(0.1f);
    std::string got;
    for (const std::string& l : log()) got += (got.empty() ? "" : "|") + l;
    EXPECT_EQ(got, r.expected) << "state " << r.state;
    if (r.state == 5) {
      EXPECT_EQ(manager()->retired_count(), 0u);
      EXPECT_TRUE(manager()->active_effects().empty());
    } else {
      EXPECT_TRUE(live(e));
      manager()->remove_effect(e);
      manager()->update(0);
    }
  }
}

TEST_F(IseManager, AnEffectFinishedInItsUpdateGoesInTheNextUpdate) {
  lib.add(ise_test::definition(h("once"), 'o', 1));
  Ise::Effect* e = manager()->create_effect(h("once"), nullptr, 0);
  e->callbacks = &calls;
  manager()->update(0.1f);
  EXPECT_TRUE(live(e));
  EXPECT_EQ(e->state, Ise::state_finished);
  log().clear();
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"o finished", "o stop 1", "o released"}));
  EXPECT_TRUE(manager()->active_effects().empty());
}

// remove_effect retires at once (Stop with mode 1, listener dropped); the
// next update deletes it; removing it again does nothing.
TEST_F(IseManager, RemovedEffectsAreSweptByTheNextUpdate) {
  lib.add(ise_test::definition(h("a"), 'a'));
  Ise::Effect* e = manager()->create_effect(h("a"), nullptr, 0);
  e->callbacks = &calls;
  manager()->remove_effect(e);
  EXPECT_EQ(log(), (std::vector<std::string>{"a stop 1"}));
  EXPECT_EQ(e->listener, nullptr);
  EXPECT_EQ(manager()->retired_count(), 1u);
  manager()->remove_effect(e);
  EXPECT_EQ(manager()->retired_count(), 1u);
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"a stop 1", "a released"}));
  EXPECT_EQ(manager()->retired_count(), 0u);
}

// A retired effect someone still holds stays until its count drops to 0.
TEST_F(IseManager, AHeldEffectWaitsInTheRetiredList) {
  lib.add(ise_test::definition(h("a"), 'a'));
  Ise::Effect* e = manager()->create_effect(h("a"), nullptr, 0);
  e->reference_count = 2;
  manager()->remove_effect(e);
  manager()->update(0);
  EXPECT_EQ(manager()->retired_count(), 1u);
  e->reference_count = 0;
  manager()->update(0);
  EXPECT_EQ(manager()->retired_count(), 0u);
}

TEST_F(IseManager, TheStartSoundIsPostedOnceAndTheStopSoundAtMostOnce) {
  Probe* d = lib.add(ise_test::definition(h("a"), 'a'));
  d->start_sound = h("whoosh");
  d->stop_sound = h("thud");
  ise_test::sound_listener listener;
  Ise::Effect* e = manager()->create_effect(h("a"), &listener, 0);
  ASSERT_EQ(listener.sounds.size(), 1u);
  EXPECT_EQ(listener.sounds[0].name, h("whoosh"));
  EXPECT_FALSE(listener.sounds[0].is_stop);
  EXPECT_EQ(e->start_sound, 0u);
  EXPECT_EQ(d->start_sound, h("whoosh"));  // the definition keeps its own
  e->Stop(0);
  e->Stop(0);
  manager()->update(0);  // finished: retired, Stop(1) once more
  ASSERT_EQ(listener.sounds.size(), 2u);
  EXPECT_EQ(listener.sounds[1].name, h("thud"));
  EXPECT_TRUE(listener.sounds[1].is_stop);
}

// Created inside an Update, an effect joins the same pass; created by the
// last one, it waits for the next frame (the walk had fetched its end).
TEST_F(IseManager, EffectsCreatedInsideAnUpdateJoinTheWalkUnlessTheCreatorWasLast) {
  lib.add(ise_test::definition(h("child"), 'c'));
  lib.add(ise_test::definition(h("spawner"), 's', 0, [](Probe* self) {
    if (self->updates == 1) Ise::Manager::instance()->create_effect(h("child"), nullptr, 0);
  }));
  lib.add(ise_test::definition(h("tail"), 't'));

  manager()->create_effect(h("spawner"), nullptr, 0);
  manager()->create_effect(h("tail"), nullptr, 0);
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"s update", "t update", "c update"}));
  manager()->clear_effects();
  log().clear();

  manager()->create_effect(h("spawner"), nullptr, 0);
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"s update"}));
  EXPECT_EQ(manager()->active_effects().size(), 2u);
  log().clear();
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"s update", "c update"}));
}

// An effect that removes the effect after it from its Update: the walk
// steps over the retired one to the next live effect, in order, and the
// removed one is deleted by the same update's sweep.
TEST_F(IseManager, RemovingTheNextEffectFromAnUpdateKeepsTheWalkOnLiveEffects) {
  static Ise::Effect* victim;
  lib.add(ise_test::definition(h("killer"), 'k', 0, [](Probe*) {
    if (victim != nullptr) Ise::Manager::instance()->remove_effect(victim);
    victim = nullptr;
  }));
  lib.add(ise_test::definition(h("victim"), 'v'));
  lib.add(ise_test::definition(h("third"), 't'));
  victim = nullptr;
  manager()->create_effect(h("killer"), nullptr, 0);
  Ise::Effect* v = manager()->create_effect(h("victim"), nullptr, 0);
  v->callbacks = &calls;
  manager()->create_effect(h("third"), nullptr, 0);
  victim = v;
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"k update", "v stop 1", "t update", "v released"}));
  EXPECT_EQ(manager()->active_effects().size(), 2u);
  log().clear();
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"k update", "t update"}));
}

// Removing the last two effects from the first one's Update ends the walk.
TEST_F(IseManager, RemovingEveryLaterEffectEndsTheWalk) {
  static std::vector<Ise::Effect*> victims;
  lib.add(ise_test::definition(h("killer"), 'k', 0, [](Probe*) {
    for (Ise::Effect* e : victims) Ise::Manager::instance()->remove_effect(e);
    victims.clear();
  }));
  lib.add(ise_test::definition(h("victim"), 'v'));
  manager()->create_effect(h("killer"), nullptr, 0);
  victims = {manager()->create_effect(h("victim"), nullptr, 0), manager()->create_effect(h("victim"), nullptr, 0)};
  manager()->update(0.1f);
  EXPECT_EQ(log(), (std::vector<std::string>{"k update", "v stop 1", "v stop 1"}));
  EXPECT_EQ(manager()->active_effects().size(), 1u);
}

TEST_F(IseManager, OnlyActiveDrawnEffectsDraw) {
  Probe* d = lib.add(ise_test::definition(h("ribbon"), 'r'));
  d->drawn = 1;
  lib.add(ise_test::definition(h("plain"), 'p'));
  manager()->create_effect(h("plain"), nullptr, 0);
  Ise::Effect* r = manager()->create_effect(h("ribbon"), nullptr, 0);
  for (uint32_t state : {0u, 1u, 2u, 3u, 4u, 5u}) {
    r->SetState(state);
    log().clear();
    manager()->draw();
    EXPECT_EQ(log().size(), state >= 2 && state <= 4 ? 1u : 0u) << state;
  }
  r->SetState(3);
  manager()->remove_effect(r);
  log().clear();
  manager()->draw();
  EXPECT_TRUE(log().empty());
}

TEST_F(IseManager, TheWorldClockAdvancesByEachFrameTime) {
  const float before = manager()->world_clock().GetValue();
  manager()->update(0.25f);
  manager()->update(0.5f);
  EXPECT_EQ(manager()->world_clock().GetValue(), static_cast<float>(static_cast<float>(before + 0.25f) + 0.5f));
  EXPECT_EQ(manager()->world_clock().name, h("WorldTime"));
}

TEST_F(IseManager, ANameInTwoLibrariesResolvesToTheFirstRegistered) {
  ise_test::run_time_library second;
  Probe* mine = second.add(ise_test::definition(h("shared"), '2'));
  EXPECT_EQ(manager()->find_definition(h("shared")), mine);
  Probe* first = lib.add(ise_test::definition(h("shared"), '1'));
  EXPECT_EQ(manager()->find_definition(h("shared")), first);
  Ise::Library never{};
  const uint32_t before = manager()->library_count();
  manager()->unregister_library(&never);
  EXPECT_EQ(manager()->library_count(), before);
}

// A live effect's bound curves are clones of the definition's, evaluated
// through its own parameter cells.
TEST_F(IseManager, ALiveTrailEvaluatesClonesOfItsDefinitionsCurves) {
  alignas(16) static unsigned char block[sizeof(Ise::Trail)];
  std::memset(block, 0, sizeof block);
  auto* trail = ::new (block) Ise::Trail();
  trail->named.init();
  trail->name = h("ribbon");
  trail->is_definition = 1;
  trail->AttachInstanceData();
  ASSERT_EQ(trail->instance_data->holders.count, 12u);
  auto* width = new Ise::Constant();
  std::memset(reinterpret_cast<uint8_t*>(width) + 4, 0, sizeof(Ise::Constant) - 4);
  width->value = -2.0f;
  trail->instance_data->holders.data[Ise::trail_parameter_scale_s]->object = width;
  lib.library.effects.insert_new(trail->name, trail);

  Ise::Effect* e = manager()->create_effect(h("ribbon"), nullptr, 0);
  ASSERT_NE(e, nullptr);
  Ise::ParameterHolder* cell = e->instance_data->holders.data[Ise::trail_parameter_scale_s];
  ASSERT_NE(cell->object, nullptr);
  EXPECT_NE(cell->object, width);
  EXPECT_EQ(Ise::EvaluateParameter(e->instance_data, Ise::trail_parameter_scale_s), -2.0f);
  EXPECT_EQ(Ise::EvaluateParameter(e->instance_data, 0), 255.0f);
  manager()->clear_effects();
  lib.library.effects.dismantle();
  lib.library.effects = {};
  trail->DetachInstanceData();
  trail->~Trail();
}

// Curve trees nest at most 20 composites deep: binding walks that far,
// reports once and leaves the deeper ones unbound instead of running off
// its path stack.
TEST_F(IseManager, BindingStopsAtTwentyLevelsWithOneReport) {
  Probe* d = lib.add(ise_test::definition(h("deep"), 'd'));
  // The probe declares no parameters: its one cell is made by hand.
  d->AttachInstanceData();
  Ise::HolderVector& v = d->instance_data->holders;
  v.data = static_cast<Ise::ParameterHolder**>(heap_alloc(sizeof(Ise::ParameterHolder*)));
  v.data[0] = static_cast<Ise::ParameterHolder*>(heap_alloc(sizeof(Ise::ParameterHolder)));
  v.count = v.capacity = 1;
  // 25 nested adders, each holding a linear interpolator on the world clock.
  Ise::AdderComposite* root = nullptr;
  Ise::AdderComposite* inner = nullptr;
  for (int level = 0; level < 25; ++level) {
    auto* a = new Ise::AdderComposite();
    std::memset(reinterpret_cast<uint8_t*>(a) + 4, 0, sizeof(Ise::AdderComposite) - 4);
    a->children.owns_elements = 1;
    auto* l = new Ise::LinearInterpolator();
    std::memset(reinterpret_cast<uint8_t*>(l) + 4, 0, sizeof(Ise::LinearInterpolator) - 4);
    l->axis_name = h("WorldTime");
    l->slope = 1;
    a->children.push_back(l);
    if (inner != nullptr)
      inner->children.push_back(a);
    else
      root = a;
    inner = a;
  }
  v.data[0]->object = root;
  debug_capture capture;
  Ise::Effect* e = manager()->create_effect(h("deep"), nullptr, 0);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(capture.count(), 1u);
  EXPECT_TRUE(capture.contains("deeper than 20"));
  // Level by level down the clone: the interpolators of the first 20
  // composites read the world clock, the deeper ones nothing.
  Ise::Component* c = e->instance_data->holders.data[0]->object;
  for (int level = 0; level < 25; ++level) {
    Ise::Composite* list = c->Children();
    ASSERT_NE(list, nullptr);
    auto* l = static_cast<Ise::LinearInterpolator*>(list->children[0]);
    if (level < 20)
      EXPECT_EQ(l->axis, &manager()->world_clock()) << level;
    else
      EXPECT_EQ(l->axis, nullptr) << level;
    if (level < 24) c = list->children[1];
  }
}

}  // namespace
