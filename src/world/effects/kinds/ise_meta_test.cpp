#include "world/effects/kinds/ise_meta.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/strings/string_hash.h"
#include "fixtures/support/debug_capture.h"
#include "world/effects/ise_manager.h"
#include "world/effects/ise_test_effects.h"

namespace {

using ise_test::log;
using ise_test::Probe;

uint32_t h(const char* s) { return compute_string_hash(s); }

// A probe that also logs the placement and attachment it is handed.
class PlacedProbe : public Probe {
 public:
  PlacedProbe() {}
  PlacedProbe(const PlacedProbe& s) : Probe(s) {}
  void SetMatrix(const matrix4x4& m) override {
    log().push_back(std::string(1, static_cast<char>(tag)) + " matrix " + std::to_string(static_cast<int>(m.m[3][0])));
  }
  void SetAttachment(uint32_t v) override {
    log().push_back(std::string(1, static_cast<char>(tag)) + " attachment " + std::to_string(v));
  }
  Ise::Effect* Clone() const override { return new PlacedProbe(*this); }
};

// A composite definition made at run time, owning its child-name list.
Ise::Meta* meta_definition(uint32_t name, const std::vector<uint32_t>& child_names, uint32_t stop_sound = 0) {
  auto* m = new Ise::Meta();
  std::memset(reinterpret_cast<uint8_t*>(m) + 4, 0, offsetof(Ise::Meta, callback_object) - 4);
  m->named.init();
  m->name = name;
  m->reference_count = 1;
  m->is_definition = 1;
  m->stop_sound = stop_sound;
  m->callback_object.owner = m;
  m->child_names = new mash_vector<uint32_t>{};
  for (uint32_t n : child_names) m->child_names->push_back(n);
  m->owns_child_names = 1;
  m->state = Ise::state_ready;
  return m;
}

class IseMeta : public ::testing::Test {
 protected:
  void SetUp() override {
    manager()->clear_effects();
    log().clear();
    lib.add(ise_test::definition(h("a"), 'a'));
    lib.add(ise_test::definition(h("b"), 'b'));
    lib.add(ise_test::definition(h("quick"), 'q', 1));
  }
  void TearDown() override {
    manager()->clear_effects();
    log().clear();
  }
  static Ise::Manager* manager() { return Ise::Manager::instance(); }
  Ise::Meta* spawn(uint32_t name) { return static_cast<Ise::Meta*>(manager()->create_effect(name, &listener, 9)); }
  static std::string joined() {
    std::string s;
    for (const std::string& l : log()) s += (s.empty() ? "" : "|") + l;
    return s;
  }
  ise_test::run_time_library lib;
  ise_test::sound_listener listener;
  ise_test::callbacks calls;
};

TEST_F(IseMeta, ChildrenStandBeforeTheCompositeAndAreUpdatedFirst) {
  lib.add(meta_definition(h("combo"), {h("a"), h("b")}));
  Ise::Meta* combo = spawn(h("combo"));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->state, Ise::state_started);
  ASSERT_EQ(combo->children.size(), 2u);
  std::vector<Ise::Effect*> expected{combo->children[0], combo->children[1], combo};
  EXPECT_EQ(manager()->active_effects(), expected);
  for (Ise::Effect* child : combo->children) {
    EXPECT_EQ(child->callbacks, &combo->callback_object);
    EXPECT_EQ(child->listener, &listener);
    EXPECT_EQ(child->id, 0u);
    EXPECT_EQ(child->state, Ise::state_started);
  }
  EXPECT_EQ(static_cast<Probe*>(combo->children[0])->tag, static_cast<uint32_t>('a'));
  EXPECT_EQ(combo->id, 9u);
  EXPECT_TRUE(combo->IsPlaying());
  manager()->update(0.1f);
  EXPECT_EQ(joined(), "a update|b update");
  EXPECT_EQ(combo->state, Ise::state_started);
}

// Logs what the composite's spawner is told.
class meta_callbacks : public Ise::Effect::ICallbacks {
 public:
  void OnFinished(Ise::Effect*) override { log().push_back("combo finished"); }
  void OnReleased(Ise::Effect*) override { log().push_back("combo released"); }
};

// Mode 0 stops the children and keeps the composite's state; each child
// leaves its slot when the manager deletes it, and the composite finishes on
// the update after the last one went, and is deleted on the next.
TEST_F(IseMeta, StopWithMode0EndsTheCompositeOneFrameAfterItsLastChild) {
  lib.add(meta_definition(h("combo"), {h("a"), h("b")}, h("bang")));
  Ise::Meta* combo = spawn(h("combo"));
  ASSERT_NE(combo, nullptr);
  meta_callbacks spawner;
  combo->callbacks = &spawner;
  combo->Stop(0);
  EXPECT_EQ(joined(), "a stop 0|b stop 0");
  EXPECT_EQ(combo->state, Ise::state_started);
  ASSERT_EQ(listener.sounds.size(), 1u);
  EXPECT_EQ(listener.sounds[0].name, h("bang"));
  EXPECT_TRUE(listener.sounds[0].is_stop);
  EXPECT_FALSE(combo->IsPlaying());
  struct frame {
    uint32_t state_after;
    uint32_t slots_after;
    size_t live_after;
    const char* log;
  } frames[] = {
      {Ise::state_started, 0, 1, "a stop 1|b stop 1"},
      {Ise::state_finished, 0, 1, ""},
      {0, 0, 0, "combo finished|combo released"},
  };
  for (size_t f = 0; f < std::size(frames); ++f) {
    log().clear();
    manager()->update(0.1f);
    EXPECT_EQ(joined(), frames[f].log) << "frame " << f;
    EXPECT_EQ(manager()->active_effects().size(), frames[f].live_after) << "frame " << f;
    if (frames[f].live_after == 0) break;
    EXPECT_EQ(combo->state, frames[f].state_after) << "frame " << f;
    EXPECT_EQ(combo->children.size(), frames[f].slots_after) << "frame " << f;
  }
  // The stop sound went once, though the retirement stopped it again.
  EXPECT_EQ(listener.sounds.size(), 1u);
}

// The manager's retirement (mode 1) removes the children in the same call,
// cutting their callbacks so no release comes back into the composite.
TEST_F(IseMeta, RemovingTheCompositeRemovesItsChildrenAtOnce) {
  lib.add(meta_definition(h("combo"), {h("a"), h("b")}));
  Ise::Meta* combo = spawn(h("combo"));
  ASSERT_NE(combo, nullptr);
  std::vector<Ise::Effect*> kids(combo->children.begin(), combo->children.end());
  manager()->remove_effect(combo);
  EXPECT_TRUE(manager()->active_effects().empty());
  EXPECT_EQ(manager()->retired_count(), 3u);
  EXPECT_EQ(combo->state, Ise::state_finished);
  EXPECT_TRUE(combo->children.empty());
  for (Ise::Effect* k : kids) EXPECT_EQ(k->callbacks, nullptr);
  EXPECT_EQ(joined(), "a stop 1|b stop 1");
  manager()->update(0.1f);
  EXPECT_EQ(manager()->retired_count(), 0u);
}

// A name no library holds leaves a null slot that no release takes away:
// the composite outlives its other children until it is removed.
TEST_F(IseMeta, ACompositeWithAnUnknownChildNeverFinishesByItself) {
  lib.add(meta_definition(h("combo"), {h("quick"), h("nowhere")}));
  Ise::Meta* combo = spawn(h("combo"));
  ASSERT_NE(combo, nullptr);
  ASSERT_EQ(combo->children.size(), 2u);
  EXPECT_NE(combo->children[0], nullptr);
  EXPECT_EQ(combo->children[1], nullptr);
  EXPECT_EQ(manager()->active_effects().size(), 2u);
  for (int f = 0; f < 10; ++f) manager()->update(0.1f);
  EXPECT_EQ(combo->state, Ise::state_started);
  ASSERT_EQ(combo->children.size(), 1u);
  EXPECT_EQ(combo->children[0], nullptr);
  EXPECT_EQ(manager()->active_effects(), std::vector<Ise::Effect*>{combo});
  manager()->remove_effect(combo);
  manager()->update(0.1f);
  EXPECT_TRUE(manager()->active_effects().empty());
  EXPECT_EQ(manager()->retired_count(), 0u);
}

TEST_F(IseMeta, ACompositeWithoutChildrenFinishesInItsFirstUpdate) {
  lib.add(meta_definition(h("empty"), {}));
  Ise::Meta* e = spawn(h("empty"));
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->state, Ise::state_started);
  manager()->update(0.1f);
  EXPECT_EQ(e->state, Ise::state_finished);
  manager()->update(0.1f);
  EXPECT_TRUE(manager()->active_effects().empty());
}

// A release takes out every slot holding the effect and keeps the order of
// the rest.
TEST_F(IseMeta, AReleasedChildLeavesEverySlotItHeld) {
  lib.add(meta_definition(h("combo"), {h("a"), h("b"), h("nowhere")}));
  Ise::Meta* combo = spawn(h("combo"));
  ASSERT_NE(combo, nullptr);
  Ise::Effect* a = combo->children[0];
  Ise::Effect* b = combo->children[1];
  combo->children.push_back(a);
  combo->callback_object.OnReleased(a);
  std::vector<Ise::Effect*> left(combo->children.begin(), combo->children.end());
  EXPECT_EQ(left, (std::vector<Ise::Effect*>{b, nullptr}));
}

// The placement and the listener go on to the children, the attachment does
// not (a composite has none).
TEST_F(IseMeta, ListenerAndPlacementArePassedOnButNotTheAttachment) {
  auto* placed = new PlacedProbe();
  std::memset(reinterpret_cast<uint8_t*>(placed) + 4, 0, sizeof(Probe) - 4);
  placed->named.init();
  placed->name = h("placed");
  placed->reference_count = 1;
  placed->is_definition = 1;
  placed->tag = 'p';
  lib.add(placed);
  lib.add(meta_definition(h("combo"), {h("placed"), h("nowhere")}));
  Ise::Meta* combo = spawn(h("combo"));
  ASSERT_NE(combo, nullptr);
  matrix4x4 m;
  m.set_identity();
  m.m[3][0] = 7;
  combo->SetMatrix(m);
  combo->SetAttachment(5);
  ise_test::sound_listener other;
  combo->SetListener(&other);
  EXPECT_EQ(joined(), "p matrix 7");
  EXPECT_EQ(combo->children[0]->listener, &other);
  EXPECT_EQ(combo->GetAttachment(), 0u);
}

// A composite naming itself starts 16 composites deep; the deepest one's
// slot stays null, with one report. Removing the first removes them all.
TEST_F(IseMeta, NestedStartsStopAtSixteenComposites) {
  lib.add(meta_definition(h("loop"), {h("loop")}));
  debug_capture capture;
  Ise::Meta* top = spawn(h("loop"));
  ASSERT_NE(top, nullptr);
  std::vector<Ise::Effect*> live = manager()->active_effects();
  ASSERT_EQ(live.size(), Ise::meta_depth_limit);
  EXPECT_EQ(live.back(), top);
  auto* deepest = static_cast<Ise::Meta*>(live.front());
  ASSERT_EQ(deepest->children.size(), 1u);
  EXPECT_EQ(deepest->children[0], nullptr);
  EXPECT_EQ(top->children[0], live[live.size() - 2]);
  EXPECT_EQ(capture.messages(), 1);
  EXPECT_NE(capture.text().find("nests deeper"), std::string::npos);
  manager()->remove_effect(top);
  EXPECT_TRUE(manager()->active_effects().empty());
  manager()->update(0.1f);
  EXPECT_EQ(manager()->retired_count(), 0u);
}

// Composites naming others many times multiply: one start creates at most
// the limit's effects, the remaining slots stay null, with one report.
TEST_F(IseMeta, OneStartCreatesAtMostTheSpawnLimit) {
  lib.add(meta_definition(h("mid"), std::vector<uint32_t>(30, h("a"))));
  lib.add(meta_definition(h("wide"), std::vector<uint32_t>(30, h("mid"))));
  debug_capture capture;
  Ise::Meta* top = spawn(h("wide"));
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(manager()->active_effects().size(), Ise::meta_spawn_limit + 1);
  EXPECT_EQ(capture.messages(), 1);
  EXPECT_NE(capture.text().find("starts more than 512 effects"), std::string::npos) << capture.text();
  EXPECT_EQ(top->children.size(), 30u);
  EXPECT_EQ(top->children[29], nullptr);
  // The next start has the whole limit again.
  manager()->remove_effect(top);
  EXPECT_TRUE(manager()->active_effects().empty());
  Ise::Meta* again = spawn(h("mid"));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(manager()->active_effects().size(), 31u);
}

TEST_F(IseMeta, ReferencesFollowChildDefinitionsAndStopOnALoop) {
  Ise::Effect* a = lib.owned[0];
  Ise::Effect* b = lib.owned[1];
  Ise::Meta* outer = lib.add(meta_definition(h("outer"), {h("nowhere"), h("inner")}));
  Ise::Meta* inner = lib.add(meta_definition(h("inner"), {h("a")}));
  Ise::Meta* loop = lib.add(meta_definition(h("loop"), {h("loop"), h("outer")}));
  EXPECT_TRUE(inner->References(a));
  EXPECT_FALSE(inner->References(b));
  EXPECT_TRUE(outer->References(inner));
  EXPECT_TRUE(outer->References(a));
  EXPECT_FALSE(outer->References(b));
  EXPECT_TRUE(loop->References(a));
  EXPECT_FALSE(loop->References(b));
  EXPECT_FALSE(inner->References(nullptr));
  std::set<uint32_t> names;
  outer->CollectReferences(names);
  EXPECT_EQ(names, (std::set<uint32_t>{h("nowhere"), h("inner")}));
}

// A clone shares its definition's names without owning them and starts with
// no children and its own callback object.
TEST_F(IseMeta, ACloneSharesTheNamesAndOwnsNothing) {
  Ise::Meta* def = lib.add(meta_definition(h("combo"), {h("a")}));
  auto* clone = static_cast<Ise::Meta*>(def->Clone());
  EXPECT_EQ(clone->child_names, def->child_names);
  EXPECT_EQ(clone->owns_child_names, 0u);
  EXPECT_TRUE(clone->children.empty());
  EXPECT_EQ(clone->callback_object.owner, clone);
  EXPECT_EQ(clone->state, Ise::state_ready);
  EXPECT_EQ(clone->is_definition, 0u);
  delete clone;
  EXPECT_EQ(def->child_names->count, 1u);
}

}  // namespace
