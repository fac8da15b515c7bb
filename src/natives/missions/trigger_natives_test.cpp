/*
 * Calls the trigger natives by name and checks both the words they answer and the triggers they
 * leave behind. The table test runs one row per case, mostly for the neutral answers; the fixture
 * tests work on one live script_instance, so that ownership, shape and flags can be read straight
 * from the trigger objects. Arguments travel as 32-bit words: numbers and vector components as
 * float bits, texts as addresses, triggers and entities as handles. The release hook has to be in
 * place before an instance ends, and it is cleared before the trigger world is torn down.
 */
#include "natives/missions/trigger_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "natives/debug/debug_draw_natives.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/library/script_native_frame.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/instances/vm_pools.h"
#include "world/objects/triggers/sphere_trigger.h"
#include "world/objects/triggers/trigger_test_support.h"
#include "world/objects/triggers/trigger_answers_test_support.h"

namespace {

// Each native over the harness's shapeless trigger, a gone handle and none:
// its arguments, its result and the neutral answers.
constexpr const char* rows = R"(
slf__trigger_is_valid__trigger__t | trigger0 | trigger | num 1 | - | 1
slf__trigger_is_valid__trigger__t | dead | empty | num 0 | - | 1
slf__trigger_is_valid__trigger__t | null | empty | num 0 | - | 1
slf__trigger__get_abs_position__t | dead | empty | vec 0 0 0 | - | 1
slf__trigger__get_radius__t | trigger0 | trigger | num 0 | - | 1
slf__trigger__get_radius__t | dead | empty | num 0 | - | 1
slf__trigger__is_box_trigger__t | trigger0 | trigger | num 0 | - | 1
slf__trigger__is_sphere_trigger__t | dead | empty | num 0 | - | 1
slf__trigger__is_occupied__t | trigger0 | trigger | num 0 | - | 1
slf__trigger__contains__entity__t | trigger0 dead | trigger | num 0 | - | 1
slf__trigger__set_position__vector3d__t | dead vec 1 2 3 | empty | none | - | 1
slf__trigger__set_radius__num__t | trigger0 num 4 | trigger | none | - | 1
slf__trigger__set_box_trigger_frame__vector3d__vector3d__vector3d__t | trigger0 vec 1 0 0 vec 0 1 0 vec 0 0 1 | trigger | none | - | 1
slf__trigger__set_active__num__t | trigger0 num 0 | trigger | none | - | 1
slf__trigger__set_use_any_char__num__t | dead num 1 | empty | none | - | 1
slf__trigger__set_multiple_entrance__num__t | trigger0 num 1 | trigger | none | - | 1
slf__trigger__set_sees_dead_people__num__t | trigger0 num 1 | trigger | none | - | 1
slf__trigger__set_uses_extended_events__num__t | trigger0 num 1 | trigger | none | - | 1
slf__find_trigger__str__t | str no_such_trigger | empty | null | - | 1
slf__find_trigger__entity__t | dead | empty | null | - | 1
slf__trigger_exists__str__t | str no_such_trigger | empty | num 0 | - | 1
slf__trigger_exists__entity__t | dead | empty | num 0 | - | 1
slf__destroy_trigger__trigger__t | dead | empty | none | - | 1
# Creators: a gone entity makes nothing; the others answer a new handle,
# which the row's instance frees as it ends.
slf__create_trigger__entity__num__t | dead num 5 | empty | null | - | 1
slf__create_trigger__str__entity__num__t | str t dead num 5 | empty | null | - | 1
slf__create_double_sphere_trigger__entity__num__num__t | dead num 5 num 6 | empty | null | - | 1
slf__create_trigger__entity__num__t | actor0 num 5 | one_actor | any1 | - | 1
slf__create_trigger__str__entity__num__t | str t actor0 num 5 | one_actor | any1 | - | 1
slf__create_double_sphere_trigger__entity__num__num__t | actor0 num 5 num 6 | one_actor | any1 | - | 1
slf__create_trigger__vector3d__num__t | vec 1 2 3 num 5 | empty | any1 | - | 1
slf__create_trigger__str__vector3d__num__t | str t vec 1 2 3 num 5 | empty | any1 | - | 1
slf__create_box_trigger_from_frame__vector3d__vector3d__vector3d__vector3d__t | vec 1 0 0 vec 0 1 0 vec 0 0 1 vec 0 0 0 | empty | any1 | - | 1
slf__create_box_trigger__vector3d__vector3d__vector3d__vector3d__t | vec 1 0 0 vec 0 1 0 vec 1 1 1 vec 0 0 0 | empty | any1 | - | 1
slf__create_box_trigger__str__vector3d__vector3d__vector3d__vector3d__t | str b vec 1 0 0 vec 0 1 0 vec 1 1 1 vec 0 0 0 | empty | any1 | - | 1
)";

TEST(TriggerNativeRows, EachNativeTakesItsArgumentsAndAnswersItsDefaults) {
  // The manager is created first and destroyed last, because the instances of the creator rows
  // free their triggers while the table runs.
  trigger_manager_create_with_answers();
  install_script_trigger_release_hook();
  native_case_run_table(rows, trigger_natives());
  // The hook is shared state outside this test, so it is cleared here to keep it from reaching
  // tests that run later in the same process.
  set_script_owned_release_hook(script_owned_kind_triggers, nullptr);
  trigger_manager_destroy_with_answers();
}

uint32_t word(float f) {
  // Copies the bits instead of converting the value: 3.0f becomes 0x40400000, not the integer 3.
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// A vector takes three argument words in x, y, z order, so a vector followed by a radius makes
// four words.
void add(std::vector<uint32_t>& out, const vector3d& v) {
  out.push_back(word(v.x));
  out.push_back(word(v.y));
  out.push_back(word(v.z));
}

// A script instance that owns what the natives make, the trigger release
// hook in place.
class TriggerNatives : public trigger_test::fixture {
 protected:
  void SetUp() override {
    fixture::SetUp();
    vm_pools_setup();
    install_script_trigger_release_hook();
    // The instance is taken from the pool by hand, so the pools must be set up first, and
    // construct must run before a native records anything in it.
    instance = static_cast<script_instance*>(script_instance_pool.take());
    ASSERT_NE(instance, nullptr);
    instance->construct(0x1234, 0, 0);
  }
  void TearDown() override {
    // The instance is null here if the test ended it itself, or if the pool gave none and SetUp
    // stopped at its assertion, since gtest still runs TearDown then. A live one must end before
    // the hook is cleared, because its triggers are released through that hook.
    if (instance != nullptr) end_instance();
    set_script_owned_release_hook(script_owned_kind_triggers, nullptr);
    fixture::TearDown();
  }
  // Releases what the instance owns while its record can still be reached, then returns it to the
  // pool. Setting the pointer to null keeps TearDown from doing this twice; owned() reads through
  // the pointer and must not be called afterwards.
  void end_instance() {
    instance->release_owned();
    script_instance_pool.give_back(instance);
    instance = nullptr;
  }
  std::vector<uint32_t> call(const char* name, const std::vector<uint32_t>& args) {
    return call_listed_native(trigger_natives(), name, std::span<const uint32_t>(args), instance);
  }
  // For natives that answer one handle. A result of any other size becomes 0, the same as a null
  // answer, so callers check the handle before they use it. The find natives go through here too.
  uint32_t make(const char* name, const std::vector<uint32_t>& args) {
    const std::vector<uint32_t> out = call(name, args);
    return out.size() == 1 ? out[0] : 0;
  }
  // Resolves the handle anew on each call, so a destroyed trigger shows as null. The cast is
  // unchecked: the handle must name a trigger or nothing.
  trigger* of(uint32_t handle) { return static_cast<trigger*>(entity_from_handle(handle)); }
  bool owned(uint32_t handle) const {
    // An instance may have no ownership record at all, in which case the walk starts at null and
    // the answer is false.
    for (const script_owned_node* node = instance->owned != nullptr ? instance->owned->kinds[script_owned_kind_triggers].first
                                                                    : nullptr;
         node != nullptr; node = node->next)
      if (node->object == handle) return true;
    return false;
  }
  // A missing or oversized result becomes -99, a value no test here expects, so it cannot pass for
  // the neutral answer 0.
  float num(const char* name, const std::vector<uint32_t>& args) {
    const std::vector<uint32_t> out = call(name, args);
    return out.size() == 1 ? word_float(out[0]) : -99.0f;
  }
  script_instance* instance = nullptr;
};

// Every kind: its shape, its name, its record in the instance; the
// instance's end destroys what the script did not.
TEST_F(TriggerNatives, EachKindIsMadeOwnedAndDiesWithTheInstance) {
  trigger_test::character walker(vector3d(0, 0, 0));
  std::vector<uint32_t> sphere_args;
  add(sphere_args, vector3d(10, 0, 0));
  sphere_args.push_back(word(3));
  const uint32_t sphere = make("slf__create_trigger__vector3d__num__t", sphere_args);
  std::vector<uint32_t> named_args{text_word("door_zone")};
  named_args.insert(named_args.end(), sphere_args.begin(), sphere_args.end());
  const uint32_t named = make("slf__create_trigger__str__vector3d__num__t", named_args);
  const uint32_t follower = make("slf__create_trigger__entity__num__t", {walker.handle, word(2)});
  const uint32_t twin = make("slf__create_double_sphere_trigger__entity__num__num__t", {walker.handle, word(2), word(4)});
  // The frame form takes twelve words: the three axes first, then the position.
  std::vector<uint32_t> box_args;
  add(box_args, vector3d(1, 0, 0));
  add(box_args, vector3d(0, 1, 0));
  add(box_args, vector3d(0, 0, 1));
  add(box_args, vector3d(0, 0, 50));
  const uint32_t box = make("slf__create_box_trigger_from_frame__vector3d__vector3d__vector3d__vector3d__t", box_args);

  const uint32_t all[] = {sphere, named, follower, twin, box};
  for (uint32_t h : all) {
    ASSERT_NE(of(h), nullptr);
    EXPECT_TRUE(owned(h));
    EXPECT_EQ(num("slf__trigger_is_valid__trigger__t", {h}), 1.0f);
  }
  EXPECT_EQ(num("slf__trigger__is_sphere_trigger__t", {sphere}), 1.0f);
  EXPECT_EQ(num("slf__trigger__is_box_trigger__t", {box}), 1.0f);
  EXPECT_EQ(num("slf__trigger__is_sphere_trigger__t", {box}), 0.0f);
  EXPECT_EQ(num("slf__trigger__get_radius__t", {sphere}), 3.0f);
  EXPECT_TRUE(of(twin)->is_double_sphere_trigger());
  EXPECT_EQ(static_cast<double_sphere_trigger*>(of(twin))->outer_radius, 4.0f);
  EXPECT_EQ(make("slf__find_trigger__str__t", {text_word("door_zone")}), named);
  EXPECT_EQ(num("slf__trigger_exists__str__t", {text_word("door_zone")}), 1.0f);
  // Both follower and twin follow the walker; the search is expected to answer follower, the one
  // made first.
  EXPECT_EQ(make("slf__find_trigger__entity__t", {walker.handle}), follower);
  EXPECT_EQ(num("slf__trigger_exists__entity__t", {walker.handle}), 1.0f);
  // The walker stands at the origin, the centre of the follower's sphere. The fixed sphere is
  // centred 10 units away with radius 3, so it does not reach the walker.
  EXPECT_EQ(num("slf__trigger__contains__entity__t", {follower, walker.handle}), 1.0f);
  EXPECT_EQ(num("slf__trigger__contains__entity__t", {sphere, walker.handle}), 0.0f);
  // The unnamed ones have names of their own.
  EXPECT_NE(of(sphere)->id, of(box)->id);

  // Destroyed by the script: gone, and off the instance's record.
  EXPECT_TRUE(call("slf__destroy_trigger__trigger__t", {sphere}).empty());
  EXPECT_EQ(of(sphere), nullptr);
  // Destroying must also drop the ownership entry, or the instance would still list a handle that
  // names nothing when it ends.
  EXPECT_FALSE(owned(sphere));
  end_instance();
  // The list still holds the sphere destroyed above, so this covers both ways a trigger can go: by
  // the script and by the instance's end.
  for (uint32_t h : all) EXPECT_EQ(entity_from_handle(h), nullptr);
}

// (a, b, size, at): the box's axes are a x b scaled by size.x, b by size.y
// and a by size.z.
TEST_F(TriggerNatives, ABoxIsOrientedByTwoDirectionsAndSizedPerAxis) {
  std::vector<uint32_t> args;
  add(args, vector3d(3, 0, 0));  // a, normalised
  add(args, vector3d(0, 2, 0));  // b
  add(args, vector3d(2, 3, 4));  // sizes
  add(args, vector3d(100, 0, 0));
  const uint32_t box = make("slf__create_box_trigger__vector3d__vector3d__vector3d__vector3d__t", args);
  auto* b = static_cast<box_trigger*>(of(box));
  ASSERT_NE(b, nullptr);
  vector3d axes[3];
  b->get_frame(axes);
  EXPECT_EQ(axes[0].z, 2.0f);  // (a x b) = +z, times 2
  // Here b came in with length 2, so 3 instead of 6 shows that it is normalised as well. With
  // neither direction normalised, the cross product would be 6 long and the first axis 12.
  EXPECT_EQ(axes[1].y, 3.0f);
  EXPECT_EQ(axes[2].x, 4.0f);
  // Sizes run from the centre to a face, not across the whole box: 103.9 is 3.9 along x, inside
  // the 4, while 2.1 along z is past the 2.
  EXPECT_TRUE(b->contains_point(vector3d(103.9f, 0, 0)));
  EXPECT_FALSE(b->contains_point(vector3d(100, 0, 2.1f)));
  // A radius is no box's.
  const float before = b->get_radius();
  // The test compares with the radius read just before, so it depends on no particular value for a
  // box.
  call("slf__trigger__set_radius__num__t", {box, word(50)});
  EXPECT_EQ(b->get_radius(), before);
}

// Game code's triggers (bit 12) refuse every setter and read as at the
// origin; a script's own trigger takes them, bit 5 among them.
TEST_F(TriggerNatives, ControlledTriggersRefuseTheSettersAndHideTheirPosition) {
  std::vector<uint32_t> args;
  add(args, vector3d(5, 6, 7));
  args.push_back(word(2));
  const uint32_t h = make("slf__create_trigger__vector3d__num__t", args);
  trigger* t = of(h);
  ASSERT_NE(t, nullptr);
  const struct {
    const char* name;
    float value;
    // The flag expected to follow value: set when value is not 0, cleared when it is 0.
    uint32_t bit;
  } setters[] = {
      {"slf__trigger__set_active__num__t", 0.0f, trigger::flag_active},
      {"slf__trigger__set_use_any_char__num__t", 1.0f, trigger::flag_use_any_char},
      {"slf__trigger__set_sees_dead_people__num__t", 1.0f, trigger::flag_sees_dead_people},
      {"slf__trigger__set_uses_extended_events__num__t", 1.0f, trigger::flag_extended_events},
      {"slf__trigger__set_multiple_entrance__num__t", 1.0f, trigger::flag_multiple_entrance},
  };
  t->set_script_locked(true);
  // Read after locking, so that a flag changed by the lock itself cannot be mistaken for a
  // setter's work.
  const uint32_t locked_flags = t->flags;
  for (const auto& s : setters) call(s.name, {h, word(s.value)});
  // The handle goes first, then the new position. The same words are used again after unlocking,
  // so only the lock differs between the two calls.
  std::vector<uint32_t> move{h};
  add(move, vector3d(50, 50, 50));
  call("slf__trigger__set_position__vector3d__t", move);
  call("slf__trigger__set_radius__num__t", {h, word(9)});
  EXPECT_EQ(t->flags, locked_flags);
  EXPECT_EQ(t->get_radius(), 2.0f);
  // Read from the object, the position is still the one given at creation; the native answers
  // zeros for the same trigger. A zero word is also the bit pattern of 0.0f, so whole words can be
  // compared.
  EXPECT_EQ(t->get_abs_position().x, 5.0f);
  const std::vector<uint32_t> hidden = call("slf__trigger__get_abs_position__t", {h});
  EXPECT_EQ(hidden, (std::vector<uint32_t>{0, 0, 0}));

  t->set_script_locked(false);
  for (const auto& s : setters) {
    call(s.name, {h, word(s.value)});
    // The active bit must end up cleared, because its row passes 0, and the other four must end up
    // set.
    EXPECT_EQ(t->has_flag(s.bit), s.value != 0.0f) << s.name;
  }
  call("slf__trigger__set_position__vector3d__t", move);
  call("slf__trigger__set_radius__num__t", {h, word(9)});
  EXPECT_EQ(t->get_radius(), 9.0f);
  // Word 1 is y. It was 6 at creation and read as 0 while locked, so 50 shows both that the move
  // took effect and that the position is no longer hidden.
  EXPECT_EQ(word_float(call("slf__trigger__get_abs_position__t", {h}).at(1)), 50.0f);
}

}  // namespace
