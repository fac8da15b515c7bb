// The carry module: who may be picked up, what a pick-up and a put-down do
// to the two actors, resets through the carrier, the prompt's states,
// glyphs and pop, and the glyph commands of a module job waiting for the
// main thread.

#include "ai/civilian/carry/std_carry_inode.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "ai/civilian/carry/carry_main_thread.h"
#include "ai/combat/moves/move_camera.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/actor_core/module_passes.h"
#include "ai/states/reactions/reaction_test_support.h"
#include "entity/actor/actor_services.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_test_support.h"
#include "entity/model/services/game_state.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/physical/physical_interface.h"
#include "interfaces/player/face_button_system.h"
#include "interfaces/player/player_interface.h"
#include "interfaces/standing_interface.h"

namespace {

using reaction_test::event_count;
using reaction_test::h;

// A player interface that notes what the carry module tells it.
struct recording_player : player_interface {
  std::vector<bool> carrying;
  void set_carrying(bool on) override { carrying.push_back(on); }
};

struct carry_actor {
  explicit carry_actor(const char* name) : body(name) {
    body.core->owner = &body;
    body.core->alive = 1;
    carry = static_cast<std_carry_inode*>(body.core->add_inode(new std_carry_inode()));
  }
  entity_interface_table* table() {
    if (body.interfaces == nullptr) body.interfaces = new entity_interface_table();
    return body.interfaces;
  }
  template <class I>
  I* give(I* i) {
    interface_table_insert(table(), i);
    return i;
  }
  void at(float x, float y, float z) { body.set_abs_position(vector3d(x, y, z)); }
  ai_test::ai_actor body;
  std_carry_inode* carry;
};

class CarryModule : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    install_actor_ai_services();
    carrier = std::make_unique<carry_actor>("carrier");
    civilian = std::make_unique<carry_actor>("civilian");
  }
  void TearDown() override {
    carrier.reset();
    civilian.reset();
    actor_ai.reset();
    world_fixture::TearDown();
  }
  void make_slave(carry_actor& a) { a.body.core->flags |= ai_core_flags::slave; }

  std::unique_ptr<carry_actor> carrier;
  std::unique_ptr<carry_actor> civilian;
};

// A slave (of anyone) is taken without asking, whatever enslave says; one
// that is not is taken only when enslaving is asked and accepted: here no
// slave module accepts, so nothing changes.
TEST_F(CarryModule, WhoIsPickedUp) {
  struct row {
    bool slave;
    bool enslave;
    bool taken;
  } rows[] = {{true, false, true}, {true, true, true}, {false, false, false}, {false, true, false}};
  for (const row& r : rows) {
    SCOPED_TRACE(testing::Message() << "slave " << r.slave << " enslave " << r.enslave);
    civilian = std::make_unique<carry_actor>("civilian");
    if (r.slave) make_slave(*civilian);
    carrier->carry->target_actor = civilian->carry;
    event_count picked(civilian->body.handle, h("PICKED_UP"));
    EXPECT_EQ(carrier->carry->pick_up_ai(civilian->carry, r.enslave), r.taken);
    EXPECT_EQ(civilian->carry->carried_by, r.taken ? carrier->carry : nullptr);
    EXPECT_EQ(carrier->carry->carried_actors.size(), r.taken ? 1u : 0u);
    EXPECT_EQ(carrier->carry->target_actor, r.taken ? nullptr : civilian->carry) << "the target is consumed";
    EXPECT_EQ(picked.n(), r.taken ? 1u : 0u);
    EXPECT_EQ(civilian->body.parent, r.taken ? &carrier->body : nullptr)
        << "without the clavicle member it hangs from the carrier";
    carrier->carry->drop_all();
  }
}

// Carried, the actor has no physics and no standing management; both come
// back when it is put down; the carried actor's carry type goes to the
// carrier's module.
TEST_F(CarryModule, PickUpAndPutDownSwitchPhysicsAndCopyTheCarryType) {
  make_slave(*civilian);
  auto* physical = civilian->give(new physical_interface());
  auto* standing = civilian->give(new standing_interface());
  physical->set_physics_enabled(true);
  standing->set_bit(standing_interface::flag_allow_manage, true);
  civilian->carry->params().set_hash(h("carry_type"), h("fireman"));
  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  EXPECT_EQ(physical->flags & physical_interface::flag_enabled, 0u);
  EXPECT_EQ(standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_EQ(carrier->carry->get_carry_type(), string_hash("fireman"));
  carrier->carry->put_down_ai(civilian->carry, true);
  EXPECT_NE(physical->flags & physical_interface::flag_enabled, 0u);
  EXPECT_NE(standing->flags & standing_interface::flag_allow_manage, 0u);
  EXPECT_EQ(civilian->body.parent, nullptr);
  EXPECT_EQ(civilian->carry->carried_by, nullptr);
}

// Only the last put-down clears the carrier's carrying flag; null puts down
// the first carried actor.
TEST_F(CarryModule, TheLastPutDownClearsTheCarryingFlag) {
  auto* player = carrier->give(new recording_player());
  carry_actor second("second");
  make_slave(*civilian);
  make_slave(second);
  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  ASSERT_TRUE(carrier->carry->pick_up_ai(second.carry, false));
  EXPECT_EQ(player->carrying, (std::vector<bool>{true, true}));
  carrier->carry->put_down_ai(nullptr, false);
  EXPECT_EQ(civilian->carry->carried_by, nullptr) << "the first carried goes first";
  EXPECT_EQ(second.carry->carried_by, carrier->carry);
  EXPECT_EQ(player->carrying.size(), 2u) << "one is still carried";
  carrier->carry->put_down_ai(second.carry, false);
  EXPECT_EQ(player->carrying, (std::vector<bool>{true, true, false}));
  EXPECT_FALSE(carry_inode_has_links(carrier->carry));
}

// A dead carrier leaves the put-down actor upright; a living one leaves it
// as it hangs.
TEST_F(CarryModule, ADeadCarrierLeavesTheActorUpright) {
  for (bool alive : {true, false}) {
    SCOPED_TRACE(alive ? "alive" : "dead");
    civilian = std::make_unique<carry_actor>("civilian");
    make_slave(*civilian);
    carrier->body.core->alive = alive ? 1 : 0;
    ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
    matrix4x4 tilted;
    tilted.set_rotation_about_axis(vector3d(1.0f, 0.0f, 0.0f), 1.0f);
    tilted.m[3][0] = 1.0f;
    tilted.m[3][1] = 2.0f;
    tilted.m[3][2] = 3.0f;
    tilted.m[3][3] = 1.0f;
    civilian->body.set_abs_po(tilted);
    carrier->carry->put_down_ai(civilian->carry, true);
    const float* up = civilian->body.world_po->m[1];
    if (alive) {
      EXPECT_LT(up[1], 0.9f) << "still tilted";
    } else {
      EXPECT_NEAR(up[0], 0.0f, 1e-5f);
      EXPECT_NEAR(up[1], 1.0f, 1e-5f);
      EXPECT_NEAR(up[2], 0.0f, 1e-5f);
    }
    vector3d at;
    civilian->body.get_abs_position(at);
    EXPECT_NEAR(at.y, 2.0f, 1e-5f) << "where it was";
  }
}

// A reset of a carried module goes through its carrier, whose flag drops;
// a reset of a carrier puts down all it carries with "PUT_DOWN".
TEST_F(CarryModule, ResetsPutDownThroughTheCarrier) {
  auto* player = carrier->give(new recording_player());
  make_slave(*civilian);
  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  civilian->carry->reset();
  EXPECT_EQ(civilian->carry->carried_by, nullptr);
  EXPECT_TRUE(carrier->carry->carried_actors.empty());
  EXPECT_EQ(player->carrying.back(), false);

  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  event_count put(civilian->body.handle, h("PUT_DOWN"));
  carrier->carry->reset();
  EXPECT_EQ(put.n(), 1u);
  EXPECT_EQ(civilian->carry->carried_by, nullptr);
  EXPECT_TRUE(carrier->carry->carried_actors.empty());
}

// A module going away leaves no dangling link on either side.
TEST_F(CarryModule, AModuleThatGoesLeavesItsLinks) {
  make_slave(*civilian);
  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  civilian.reset();
  EXPECT_TRUE(carrier->carry->carried_actors.empty());
  civilian = std::make_unique<carry_actor>("civilian");
  make_slave(*civilian);
  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  carrier.reset();
  EXPECT_EQ(civilian->carry->carried_by, nullptr);
}

// The carried module's fields are written under its own lock: a pick-up
// waits while another thread holds it.
TEST_F(CarryModule, APickUpWritesTheCarriedModuleUnderItsLock) {
  make_slave(*civilian);
  std::atomic<int> stage{0};
  std::thread holder([&] {
    recursive_lock_guard hold(&civilian->carry->lock);
    stage = 1;
    while (stage.load() != 2) std::this_thread::yield();
    EXPECT_EQ(civilian->carry->carried_by, nullptr) << "not written while held";
  });
  while (stage.load() != 1) std::this_thread::yield();
  std::thread picker([&] { carrier->carry->pick_up_ai(civilian->carry, false); });
  for (int i = 0; i < 1000; ++i) std::this_thread::yield();
  stage = 2;
  holder.join();
  picker.join();
  EXPECT_EQ(civilian->carry->carried_by, carrier->carry);
  carrier->carry->drop_all();
}

// ---- the prompt ----

// The game round the prompt: the combat camera's hero, whose player
// interface names the target, and the face-button system's glyphs, with the
// areas above answering the tracker, the pad and the alpha.
struct prompt_world {
  static inline entity*& hero = g_game_state.hero;  // the game's hero is the record's
  static inline entity_handle target = 0;
  static inline bool pad = true;
  static inline std::vector<std::string> log;
  static inline int32_t next_id = 1;
  static interfaces_ui_services glyphs() {
    interfaces_ui_services s = interfaces_ui();
    s.face_buttons_exist = [] { return true; };
    s.show_game_button = [](int32_t type, float, float) {
      log.push_back("show " + std::to_string(type));
      return next_id++;
    };
    s.remove_game_button = [](int32_t id) { log.push_back("remove " + std::to_string(id)); };
    s.is_game_button_shown = [](int32_t) { return true; };
    s.set_game_button_pos = [](int32_t, float, float) {};
    s.set_game_button_scale = [](int32_t id, float v) { log.push_back("scale " + std::to_string(v).substr(0, 4)); };
    s.set_game_button_alpha = [](int32_t id, float a) { log.push_back("alpha " + std::to_string(a).substr(0, 4)); };
    s.tracker_allows_prompt = [](entity_base*) { return true; };
    s.glyph_device = [] { return pad; };
    return s;
  }
};

// The hero's player interface, naming the world's target.
struct targeting_player : player_interface {
  entity_handle get_current_target() const override { return prompt_world::target; }
};

class CarryPrompt : public CarryModule {
 protected:
  void SetUp() override {
    CarryModule::SetUp();
    game = std::make_unique<scoped_game_state>(g_game_state);
    glyphs = std::make_unique<scoped_install<interfaces_ui_services>>(interfaces_ui, prompt_world::glyphs());
    carrier->give(new targeting_player());
    prompt_world::hero = &carrier->body;
    prompt_world::target = 0;
    prompt_world::pad = true;
    prompt_world::log.clear();
    prompt_world::next_id = 1;
    carrier->at(0.0f, 0.0f, 0.0f);
    civilian->carry->set_allow_pickup(1);
  }
  void TearDown() override {
    glyphs.reset();
    game.reset();
    CarryModule::TearDown();
  }
  std::unique_ptr<scoped_game_state> game;
  std::unique_ptr<scoped_install<interfaces_ui_services>> glyphs;
};

TEST_F(CarryPrompt, StatesByDistanceTargetAndCarry) {
  enum who { none, self, other };
  struct row {
    const char* what;
    float distance;
    who target;
    bool simple;
    bool hero;
    int allow_pickup;
    uint32_t state;
  } rows[] = {
      {"in reach", 2.5f, none, false, true, 1, carry_prompt::near},
      {"targeted", 2.6f, self, false, true, 1, carry_prompt::targeted},
      {"targeted, simple", 35.0f, self, true, true, 1, carry_prompt::near},
      {"another targeted", 35.0f, other, false, true, 1, carry_prompt::other},
      {"nothing targeted", 35.0f, none, false, true, 1, carry_prompt::hidden},
      {"too far", 35.1f, self, false, true, 1, carry_prompt::hidden},
      {"no hero", 1.0f, none, false, false, 1, carry_prompt::hidden},
      {"not offered", 1.0f, none, false, true, 0, carry_prompt::hidden},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    civilian->at(r.distance, 0.0f, 0.0f);
    prompt_world::target = r.target == self ? civilian->body.handle : r.target == other ? 77777u : 0u;
    prompt_world::hero = r.hero ? &carrier->body : nullptr;
    civilian->carry->params().set_int(h("use_simple_prompts"), r.simple ? 1 : 0);
    civilian->carry->set_allow_pickup(r.allow_pickup);
    civilian->carry->frame_advance(0.1f);
    EXPECT_EQ(civilian->carry->prompt_state, r.state);
  }
  // Carried: the put-down prompt unless the module forbids it.
  make_slave(*civilian);
  ASSERT_TRUE(carrier->carry->pick_up_ai(civilian->carry, false));
  civilian->carry->frame_advance(0.1f);
  EXPECT_EQ(civilian->carry->prompt_state, carry_prompt::carried);
  civilian->carry->params().set_int(h("allow_putdown"), 0);
  civilian->carry->frame_advance(0.1f);
  EXPECT_EQ(civilian->carry->prompt_state, carry_prompt::hidden);
  carrier->carry->drop_all();
}

// A new glyph comes at half alpha and small; a state change removes the old
// glyph before showing the next; the carried state shows none; with the
// keyboard no glyph is made, though the state still changes.
TEST_F(CarryPrompt, GlyphsFollowTheState) {
  civilian->at(1.0f, 0.0f, 0.0f);
  civilian->carry->frame_advance(0.1f);
  ASSERT_GE(prompt_world::log.size(), 3u);
  EXPECT_EQ(prompt_world::log[0], "show 3");
  EXPECT_EQ(prompt_world::log[1], "alpha 0.50");
  EXPECT_EQ(prompt_world::log[2], "scale 0.80");
  EXPECT_EQ(civilian->carry->prompt_button, 1);

  prompt_world::log.clear();
  civilian->at(10.0f, 0.0f, 0.0f);
  prompt_world::target = 77777u;
  civilian->carry->frame_advance(0.1f);
  ASSERT_GE(prompt_world::log.size(), 2u);
  EXPECT_EQ(prompt_world::log[0], "remove 1");
  EXPECT_EQ(prompt_world::log[1], "show 6");
  EXPECT_EQ(civilian->carry->prompt_state, carry_prompt::other);

  prompt_world::log.clear();
  prompt_world::pad = false;
  civilian->at(1.0f, 0.0f, 0.0f);
  civilian->carry->frame_advance(0.1f);
  EXPECT_EQ(civilian->carry->prompt_state, carry_prompt::near);
  EXPECT_EQ(prompt_world::log, std::vector<std::string>{"remove 2"});
  EXPECT_EQ(civilian->carry->prompt_button, -1);

  // The reset removes a glyph and hides the prompt.
  prompt_world::pad = true;
  civilian->at(10.0f, 0.0f, 0.0f);
  civilian->carry->frame_advance(0.1f);
  ASSERT_GT(civilian->carry->prompt_button, -1);
  prompt_world::log.clear();
  civilian->carry->reset();
  EXPECT_EQ(prompt_world::log, std::vector<std::string>{"remove 3"});
  EXPECT_EQ(civilian->carry->prompt_state, carry_prompt::hidden);
  EXPECT_EQ(civilian->carry->prompt_age, 0.0f);
}

// The frame pass's choice reads "allow_pickup" and the prompt of that pass
// takes its answer; nothing of it outlives the pass, and a choice made
// outside a pass keeps nothing.
TEST_F(CarryPrompt, APassReadsAllowPickupOnceAndKeepsNothingPastIt) {
  civilian->at(1.0f, 0.0f, 0.0f);
  std_carry_inode* carry = civilian->carry;
  {
    module_pass_scope open(module_frame_pass);
    EXPECT_TRUE(carry->wants_frame(module_frame_pass));
    carry->set_allow_pickup(0);
    carry->frame_advance(0.1f);
    EXPECT_EQ(carry->prompt_state, carry_prompt::near) << "the pass's own answer";
  }
  carry->frame_advance(0.1f);
  EXPECT_EQ(carry->prompt_state, carry_prompt::hidden) << "read afresh after the pass";

  carry->set_allow_pickup(1);
  EXPECT_TRUE(carry->wants_frame(module_frame_pass));
  carry->set_allow_pickup(0);
  carry->frame_advance(0.1f);
  EXPECT_EQ(carry->prompt_state, carry_prompt::hidden) << "a choice outside a pass is not kept";

  {
    module_pass_scope open(module_frame_pass);
    EXPECT_FALSE(carry->wants_frame(module_frame_pass));
    carry->set_allow_pickup(1);
  }
  {
    module_pass_scope open(module_frame_pass);
    EXPECT_TRUE(carry->wants_frame(module_frame_pass));
    carry->frame_advance(0.1f);
    EXPECT_EQ(carry->prompt_state, carry_prompt::near) << "each pass reads again";
  }
}

// The choice keeps its "allow_pickup" answer from frame to frame only while
// the parameters stand still: a write by any path (a script's set, a merge,
// a clear, a release) is seen by the next choice.
TEST_F(CarryPrompt, TheChoiceSeesEveryWriteOfAllowPickup) {
  prompt_world::pad = false;  // no glyph: only "allow_pickup" asks for frames
  civilian->at(1.0f, 0.0f, 0.0f);
  std_carry_inode* carry = civilian->carry;
  param_list& p = carry->params();
  param_list on;
  on.set_int(h("allow_pickup"), 1);
  struct row {
    const char* what;
    void (*write)(param_list&, const param_list&);
    bool wants;
  } rows[] = {
      {"set 0", [](param_list& l, const param_list&) { l.set_int(h("allow_pickup"), 0); }, false},
      {"merge 1", [](param_list& l, const param_list& o) { l.copy_from(o); }, true},
      {"clear", [](param_list& l, const param_list&) { l.clear(); }, false},
      {"set 1", [](param_list& l, const param_list&) { l.set_int(h("allow_pickup"), 1); }, true},
      {"release", [](param_list& l, const param_list&) { l.release(); }, false},
  };
  for (const row& r : rows) {
    for (int pass = 0; pass < 2; ++pass) {
      module_pass_scope open(module_frame_pass);
      EXPECT_NE(carry->wants_frame(module_frame_pass), r.wants) << r.what << ": before";
    }
    r.write(p, on);
    for (int pass = 0; pass < 2; ++pass) {
      module_pass_scope open(module_frame_pass);
      EXPECT_EQ(carry->wants_frame(module_frame_pass), r.wants) << r.what;
      carry->frame_advance(0.1f);
      EXPECT_EQ(carry->prompt_state, r.wants ? carry_prompt::near : carry_prompt::hidden) << r.what;
    }
  }
}

TEST(CarryPromptScale, PopsUpAndBack) {
  struct row {
    float age;
    float scale;
  } rows[] = {{0.0f, 0.8f}, {0.075f, 1.05f}, {0.15f, 1.3f}, {0.225f, 1.05f}, {0.3f, 0.8f}, {2.0f, 0.8f}};
  for (const row& r : rows) EXPECT_NEAR(carry_prompt_scale(r.age), r.scale, 1e-5f) << r.age;
}

// Run in a module job, the prompt's glyph commands wait for the main
// thread; the module going away drops what it queued.
TEST_F(CarryPrompt, AJobsGlyphCommandsWaitForTheMainThread) {
  civilian->at(1.0f, 0.0f, 0.0f);
  std::thread job([&] { civilian->carry->frame_advance(0.1f); });
  job.join();
  EXPECT_TRUE(prompt_world::log.empty());
  EXPECT_EQ(civilian->carry->prompt_state, carry_prompt::near);
  EXPECT_GT(carry_queued_count(), 0u);
  carry_run_queued();
  ASSERT_FALSE(prompt_world::log.empty());
  EXPECT_EQ(prompt_world::log[0], "show 3");
  EXPECT_EQ(civilian->carry->prompt_button, 1);

  civilian->at(10.0f, 0.0f, 0.0f);
  std::thread again([&] { civilian->carry->frame_advance(0.1f); });
  again.join();
  prompt_world::log.clear();
  civilian.reset();
  carry_run_queued();
  EXPECT_EQ(prompt_world::log, std::vector<std::string>{"remove 1"}) << "only the glyph's removal is left";
  EXPECT_EQ(carry_queued_count(), 0u);
}

}  // namespace
