/*
 * Tests that call the natives by name with raw 32-bit argument words, then check the pushed answer
 * or the state that changed. The fixture resets the global relation table around each of its
 * tests, so they may alter relations freely. Tests on AI build actors with a core, while tests on
 * scripts swap a local extension into an actor and restore the saved one before leaving. A table
 * of rows at the end covers calls where the entity is dead or has no AI.
 */
#include "natives/ai/ai_team_natives.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "ai/aiming/aim_util_inode.h"
#include "ai/framework/ai_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/names/ai_team_names.h"
#include "ai/teams/ai_team_relations.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "entity/model/entity_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/vm/instances/script_instance.h"

namespace {

// Copies the bits of the float instead of converting its value: 1.0f becomes 0x3F800000, while a
// cast would give 1.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}

class AiTeamNatives : public entity_test::world_fixture {
 protected:
  void SetUp() override {
    world_fixture::SetUp();
    ai_team_relations_init();
  }
  void TearDown() override {
    // The table is a global that outlives the fixture, so it is reset here as well as in SetUp;
    // otherwise relations set by one test would leak into tests that don't use this fixture.
    ai_team_relations_init();
    world_fixture::TearDown();
  }
  // For natives that push a number: the first result word is read back as a float. Handles and
  // hashes need the raw word instead.
  float num(const char* name, std::vector<uint32_t> args) {
    return word_float(call_listed_native(ai_team_natives(), name, std::span<const uint32_t>(args)).at(0));
  }
  // For natives that answer nothing; the tests look at the state they changed.
  void call(const char* name, std::vector<uint32_t> args) {
    call_listed_native(ai_team_natives(), name, std::span<const uint32_t>(args));
  }
};

// Love and hate run one way, from the asker's team to the other's; an
// entity without AI is nobody's enemy or friend.
TEST_F(AiTeamNatives, TeamLoveAndHate) {
  const uint32_t gang_a = ai_team_from_name(string_hash(compute_string_hash("GANG_A")));
  const uint32_t gang_b = ai_team_from_name(string_hash(compute_string_hash("GANG_B")));
  // Stops the test if a name is unknown, before the numbers are used to build actors and index the
  // table.
  ASSERT_LT(gang_a, ai_team_none);
  ASSERT_LT(gang_b, ai_team_none);
  ai_test::ai_actor a("a", gang_a), b("b", gang_b);
  entity prop(string_hash("prop"), 0u);
  // The starting table may already relate these two teams, so the entries that could spoil the
  // zero answers are cleared first. Then a hates b while b likes a: with opposite relations, a
  // native that swapped its operands would fail the four checks that follow.
  ai_team_clear_hates(gang_a, gang_b);
  ai_team_clear_likes(gang_a, gang_b);
  ai_team_clear_hates(gang_b, gang_a);
  ai_team_set_hates(gang_a, gang_b);
  ai_team_set_likes(gang_b, gang_a);

  EXPECT_EQ(num("slf__entity__is_enemy__entity__t", {a.handle, b.handle}), 1.0f);
  EXPECT_EQ(num("slf__entity__is_enemy__entity__t", {b.handle, a.handle}), 0.0f);
  EXPECT_EQ(num("slf__entity__is_friend__entity__t", {b.handle, a.handle}), 1.0f);
  EXPECT_EQ(num("slf__entity__is_friend__entity__t", {a.handle, b.handle}), 0.0f);
  // The prop has no AI core, so it is no enemy even to a team that hates another.
  EXPECT_EQ(num("slf__entity__is_enemy__entity__t", {a.handle, prop.handle}), 0.0f);
  EXPECT_EQ(num("slf__entity__is_enemy_of_team__str__t", {a.handle, text_word("gang_b")}), 1.0f) << "case is ignored";
  EXPECT_EQ(num("slf__entity__is_friend_of_team__str__t", {b.handle, text_word("GANG_A")}), 1.0f);
  EXPECT_EQ(num("slf__entity__is_enemy_of_team__str__t", {a.handle, text_word("NO_SUCH_TEAM")}), 0.0f);

  // Team 0 is the one hates_hero compares with. Setting and clearing the same entry shows that the
  // answer follows the table.
  ai_team_set_hates(gang_a, 0);
  EXPECT_EQ(num("slf__entity__hates_quellan__t", {a.handle}), 1.0f);
  ai_team_clear_hates(gang_a, 0);
  EXPECT_EQ(num("slf__entity__hates_quellan__t", {a.handle}), 0.0f);
}

// The relation table by names: love and hate both ways, the lists one way;
// a name that is no team changes nothing.
TEST_F(AiTeamNatives, RelationsByTeamNames) {
  // The numbers are needed to look into the table directly, while the natives under test are given
  // only names.
  const uint32_t a = ai_team_from_name(string_hash(compute_string_hash("GANG_A")));
  const uint32_t b = ai_team_from_name(string_hash(compute_string_hash("GANG_B")));
  auto teams = [&](const char* native, const char* x, const char* y) { call(native, {text_word(x), text_word(y)}); };
  teams("slf__set_teams_love__str__str__t", "GANG_A", "gang_b");
  EXPECT_TRUE(ai_team_likes(a, b) && ai_team_likes(b, a));
  EXPECT_FALSE(ai_team_hates(a, b) || ai_team_hates(b, a));
  // The hate is added on top of mutual love. Only a toward b may change, so b's like for a must
  // survive.
  teams("slf__add_to_hate_list__str__str__t", "GANG_A", "GANG_B");
  EXPECT_TRUE(ai_team_hates(a, b)) << "a hates b";
  EXPECT_TRUE(ai_team_likes(b, a)) << "and b still likes a";
  // At this point b still likes a and does not hate back, so this call has to remove a like and
  // add the missing hate.
  teams("slf__set_teams_hate__str__str__t", "GANG_A", "GANG_B");
  EXPECT_TRUE(ai_team_hates(a, b) && ai_team_hates(b, a));
  EXPECT_FALSE(ai_team_likes(a, b) || ai_team_likes(b, a));
  // The names are given in reverse order, so only b's hate for a goes and a's hate for b remains.
  teams("slf__remove_from_hate_list__str__str__t", "GANG_B", "GANG_A");
  EXPECT_FALSE(ai_team_hates(b, a));
  EXPECT_TRUE(ai_team_hates(a, b));
  teams("slf__add_to_friend_list__str__str__t", "GANG_B", "GANG_A");
  EXPECT_TRUE(ai_team_likes(b, a));
  teams("slf__remove_from_friend_list__str__str__t", "GANG_B", "GANG_A");
  EXPECT_FALSE(ai_team_likes(b, a));

  // The whole table is copied and compared byte by byte, so a stray write to any pair of teams
  // would show. The bad name comes second in one call and first in the other, which covers both
  // halves of the range test in teams.
  const ai_team_relations before = g_ai_team_relations;
  teams("slf__set_teams_love__str__str__t", "GANG_A", "NO_SUCH_TEAM");
  teams("slf__add_to_hate_list__str__str__t", "", "GANG_A");
  EXPECT_EQ(std::memcmp(&before, &g_ai_team_relations, sizeof before), 0);
}

TEST_F(AiTeamNatives, CoreModulesIdleTypeAndAimBits) {
  ai_test::ai_actor a("aimer");
  a.core->owner = &a;
  a.core->add_inode(new ai_basic_inode());
  // The typed pointer is kept so that the flag word can be checked directly, as no native reads it
  // back.
  auto* aim = static_cast<aim_util_inode*>(a.core->add_inode(new aim_util_inode()));
  entity prop(string_hash("prop"), 0u);

  EXPECT_EQ(num("slf__entity__has_ai_core__t", {a.handle}), 1.0f);
  EXPECT_EQ(num("slf__entity__has_ai_core__t", {prop.handle}), 0.0f);
  EXPECT_EQ(num("slf__entity__has_inode__str__t", {a.handle, text_word("ai_basic_inode")}), 1.0f);
  // A name whose module this core lacks and a made-up name give the same 0, so a script can't tell
  // the two apart.
  EXPECT_EQ(num("slf__entity__has_inode__str__t", {a.handle, text_word("carry")}), 0.0f);
  EXPECT_EQ(num("slf__entity__has_inode__str__t", {a.handle, text_word("no_such_kind")}), 0.0f);

  // 3.9 separates cutting from rounding: it must come back as 3, not 4.
  call("slf__entity__set_ai_idle_type__num__t", {a.handle, num_word(3.9f)});
  EXPECT_EQ(num("slf__entity__get_ai_idle_type__t", {a.handle}), 3.0f);

  // The order matters: entry i must be the native that owns bit 17 + i, from aim_head at bit 17 to
  // aim_right_arm at bit 24.
  const char* const bits[] = {"aim_head",        "aim_head_direct",         "aim_head_and_eyes",
                              "aim_head_eyes_and_upper_body", "aim_head_and_upper_body",
                              "aim_head_and_upper_body_direct", "aim_left_arm", "aim_right_arm"};
  // Bit 0 is set beforehand as a witness that the other bits survive. For i = 0 the word goes from
  // 0x1 to 0x20001 and back to 0x1.
  aim->flags = 0x1;
  for (uint32_t i = 0; i < 8; ++i) {
    const std::string name = std::string("slf__entity__") + bits[i] + "__num__t";
    call(name.c_str(), {a.handle, num_word(1.0f)});
    EXPECT_EQ(aim->flags, 0x1u | (1u << (17 + i))) << bits[i];
    call(name.c_str(), {a.handle, num_word(0.0f)});
    EXPECT_EQ(aim->flags, 0x1u) << bits[i];
  }
}

TEST_F(AiTeamNatives, LookAtTargetGoesToTheAimModule) {
  ai_test::ai_actor a("looker");
  a.core->owner = &a;
  auto* aim = static_cast<aim_util_inode*>(a.core->add_inode(new aim_util_inode()));
  // The vector is passed as three separate words after the handle, and three different values
  // would reveal swapped components.
  call("slf__entity__update_target_to_look_at__vector3d__t", {a.handle, num_word(1), num_word(2), num_word(-3)});
  EXPECT_EQ(aim->target_a.x, 1.0f);
  EXPECT_EQ(aim->target_a.y, 2.0f);
  EXPECT_EQ(aim->target_a.z, -3.0f);
  EXPECT_EQ(aim->target_b.x, 0.0f) << "the arms keep theirs";
}

// The actor's own script reads as its instance, its object's name and its
// executable's name; no script (or no actor) reads 0 for each.
TEST_F(AiTeamNatives, TheActorsOwnScriptIsRead) {
  actor a(string_hash("scripted"), 0);
  // Returns the raw word, since these natives push a pointer or a hash and reading that as a float
  // would be meaningless.
  auto word = [&](const char* name, uint32_t handle) {
    return call_listed_native(ai_team_natives(), name, std::vector<uint32_t>{handle}).at(0);
  };
  const char* instance = "slf__entity__get_enx_script_instance__t";
  const char* object = "slf__entity__get_enx_script_object_name__t";
  const char* exec = "slf__entity__get_enx_script_exec_name__t";
  // x is declared after the actor and so is destroyed before it. The saved pointer must be put
  // back by then, or the actor would be left with a dangling extension.
  actor_extension* const saved = a.extension;
  actor_extension x{};
  // A few bytes are enough here because these three natives only test and pass on the pointer;
  // they never read through it.
  alignas(8) uint8_t fake_instance[8] = {};
  resource_key key(0xE0E0u, 9);
  // The name and the key are filled in before the instance, so the first 0 can only come from the
  // missing instance.
  x.script_object = 0x0B1Eu;
  x.script_key = &key;
  a.extension = &x;
  EXPECT_EQ(word(object, a.handle), 0u) << "no instance yet";
  x.entity_script = reinterpret_cast<script_instance*>(fake_instance);
  EXPECT_EQ(word(instance, a.handle), static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fake_instance)));
  EXPECT_EQ(word(object, a.handle), 0x0B1Eu);
  EXPECT_EQ(word(exec, a.handle), 0xE0E0u);
  a.extension = saved;
  // Two different ways to have no script: a live entity that is not an actor, and a handle that is
  // expected to match no entity.
  entity plain(string_hash("plain"), 0u);
  for (const char* name : {instance, object, exec}) {
    EXPECT_EQ(word(name, plain.handle), 0u) << name;
    EXPECT_EQ(word(name, 0xDEADu), 0u) << name;
  }
}

// A hash is related when the attached instance's list holds it; no list,
// no instance or no actor answer 0.
TEST_F(AiTeamNatives, RelatedNamesAreTheInstancesList) {
  actor a(string_hash("scripted"), 0);
  const char* related = "slf__entity__is_enx_script_related__uint__t";
  // The hash goes in as a plain word, but the answer is a float, so its bits are copied back
  // before comparing.
  auto ask = [&](uint32_t handle, uint32_t name) {
    const uint32_t word = call_listed_native(ai_team_natives(), related, std::vector<uint32_t>{handle, name}).at(0);
    float v;
    std::memcpy(&v, &word, 4);
    return v;
  };
  actor_extension* const saved = a.extension;
  actor_extension x{};
  a.extension = &x;
  EXPECT_EQ(ask(a.handle, 0x51u), 0.0f) << "no instance";
  // is_related reads the instance, so this storage needs the real size and alignment. Zeroed bytes
  // leave related_names null, which is the empty list.
  alignas(script_instance) uint8_t storage[sizeof(script_instance)] = {};
  auto* instance = reinterpret_cast<script_instance*>(storage);
  x.entity_script = instance;
  EXPECT_EQ(ask(a.handle, 0x51u), 0.0f) << "an empty list";
  // The list is built from its tail, because each node points at a constant next one: 0x51 leads
  // to 0x52, which ends it. Asking for 0x52 fails if only the head is compared.
  const script_related_name second{0x52u, nullptr};
  const script_related_name first{0x51u, &second};
  instance->related_names = &first;
  EXPECT_EQ(ask(a.handle, 0x51u), 1.0f);
  EXPECT_EQ(ask(a.handle, 0x52u), 1.0f) << "the list is walked to its end";
  EXPECT_EQ(ask(a.handle, 0x53u), 0.0f);
  a.extension = saved;
  entity plain(string_hash("plain"), 0u);
  EXPECT_EQ(ask(plain.handle, 0x51u), 0.0f) << "not an actor";
}

// A row gives the native's name without its slf__ prefix and __t suffix, then the arguments, the
// world to build and the expected answer. "num 0" is for natives that push a number, "word 0" for
// those that push a handle, pointer or hash, and "none" for the setters. A new native should get a
// row here, with arguments matching its declared size.
const char* const no_ai_rows = R"(
entity__has_ai_core | dead | empty | num 0 | - | 1
entity__has_inode__str | actor0 str carry | one_actor | num 0 | - | 1
entity__get_ai_idle_type | dead | empty | num 0 | - | 1
entity__set_ai_idle_type__num | actor0 num 2 | one_actor | none | - | 1
entity__is_enemy__entity | actor0 dead | one_actor | num 0 | - | 1
entity__is_friend__entity | dead actor0 | one_actor | num 0 | - | 1
entity__is_enemy_of_team__str | actor0 str GANG_A | one_actor | num 0 | - | 1
entity__is_friend_of_team__str | dead str GANG_A | empty | num 0 | - | 1
entity__hates_quellan | actor0 | one_actor | num 0 | - | 1
entity__aim_head__num | actor0 num 1 | one_actor | none | - | 1
entity__aim_head_direct__num | dead num 1 | empty | none | - | 1
entity__aim_head_and_eyes__num | actor0 num 1 | one_actor | none | - | 1
entity__aim_head_eyes_and_upper_body__num | dead num 1 | empty | none | - | 1
entity__aim_head_and_upper_body__num | actor0 num 1 | one_actor | none | - | 1
entity__aim_head_and_upper_body_direct__num | dead num 1 | empty | none | - | 1
entity__aim_left_arm__num | actor0 num 1 | one_actor | none | - | 1
entity__aim_right_arm__num | dead num 1 | empty | none | - | 1
entity__update_target_to_look_at__vector3d | actor0 vec 1 2 3 | one_actor | none | - | 1
entity__get_enx_script_instance | dead | empty | word 0 | - | 1
entity__get_enx_script_object_name | actor0 | one_actor | word 0 | - | 1
entity__get_enx_script_exec_name | dead | empty | word 0 | - | 1
entity__is_enx_script_related__uint | actor0 word 7 | one_actor | num 0 | - | 1
entity__get_best_turret_target__num__num__num__num__vector3d__str | dead num 0 num 20 num 0.5 num -1.1 vec 0 0 1 str GANG_A | empty | word 0 | - | 1
entity__get_best_turret_target__num__num__num__num__vector3d__str | actor0 num 0 num 20 num 0.5 num -1.1 vec 0 0 1 str no_team | one_actor | word 0 | - | 1
)";

// Runs without the fixture, since each row names the world it needs.
TEST(AiTeamNativeRows, WithoutAiEachNativeTakesItsArguments) { native_case_run_table(no_ai_rows, ai_team_natives()); }

}  // namespace
