/*
 * Loads small behaviour texts through the real builder and checks the objects, build codes, names
 * and links that come out. The fixture keeps one symbol table per test: the shared functions,
 * constants and enumerations go in first, then each text is parsed into the same table and its
 * machines are built, so a later text can refer to an earlier one. Tests then find a declaration
 * by kind and name and read the object stored on its symbol. A few tests call a build slot or
 * build_symbol directly, to see a result that a whole load would hide. Loaded machines, built
 * blocks and the allocator are shared beyond the fixture, so they are reset around each test.
 */
#include "ai/slim/build/slim_real_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/slim/ai_flag_dictionary.h"
#include "ai/slim/build/slim_built_objects.h"
#include "ai/slim/build/slim_stand_in_classes.h"
#include "ai/slim/classes/senses/slim_identity_senses.h"
#include "ai/slim/classes/senses/slim_probe_senses.h"
#include "ai/slim/classes/senses/slim_range_senses.h"
#include "ai/slim/classes/slim_structural.h"
#include "ai/slim/classes/slim_timer_classes.h"
#include "ai/slim/classes/slim_var_commands.h"
#include "ai/slim/runtime/slim_machine.h"
#include "ai/slim/runtime/slim_manager.h"
#include "ai/slim/text/slim_constant_table.h"
#include "ai/slim/text/parse/slim_diagnostics.h"
#include "ai/slim/text/parse/slim_parser.h"
#include "ai/slim/text/slim_predeclared.h"
#include "ai/slim/text/parse/symbol_table.h"
#include "core/strings/string_hash.h"
#include "fixtures/support/counting_heap.h"
#include "fixtures/support/debug_capture.h"
#include "fixtures/ai_data/slim/slim_text_writer.h"

namespace {

using namespace slim;
using slim::parser::real_builder;

// Prints the runtime's own enumerations back into declaration text, so the parser learns names
// such as AI_TARGET_ATTACK from the same tables the runtime uses and the expected numbers below
// cannot drift from them.
std::string runtime_enums() {
  std::string text;
  for (const slim_text_enum& e : slim_runtime_enums()) text += slim_text_print(e);
  return text;
}

// Texts parsed into one table and built with the real builder; what was
// built is freed again when the test ends.
class RealBuilder : public ::testing::Test {
 protected:
  // The machine list outlives a fixture, so it is emptied before anything is loaded; tests that
  // expect a last machine with a null next depend on this. Predeclared names and enumerations must
  // be in the table before a test's text is parsed, because that text uses them.
  void SetUp() override {
    forget_loaded_machines();
    register_predeclared(table, slim_function_table(), slim_constant_table());
    const std::string enums = runtime_enums();
    parse(enums, "enums");
  }
  // The list is dropped before the blocks are released, since it links machine records that are
  // themselves built blocks; in the other order it would point at freed memory for a moment.
  void TearDown() override {
    forget_loaded_machines();
    slim_release_built_objects();
  }

  // The parser does its work in the constructor, so the local object needs no further call. What
  // it leaves behind are symbols in the shared table and messages in diagnostics; nothing is built
  // yet, which lets a test step in between parsing and building.
  void parse(const std::string& text, const char* file) {
    slim_parser parser(table, text.c_str(), static_cast<int32_t>(text.size()), file, &diagnostics);
  }
  // Parses the text as one more file and builds its new machines.
  void load(const std::string& text, const char* file = "test") {
    // Each load uses a fresh builder on the same table. Whether a declaration is already built is
    // kept on its symbol, not in the builder, so a second load leaves the machines of the first
    // alone.
    parse(text, file);
    real_builder builder(table);
    builder.build_all_machines();
  }
  // The latest symbol of the kind so named, in whatever scope it lies.
  slim_symbol* symbol(int32_t kind, const char* name) {
    // The loop runs to the end instead of stopping at a match, so the last declaration wins when
    // two scopes use the same name. Tests that need a particular one must keep names distinct
    // within a kind.
    slim_symbol* found = nullptr;
    // An empty name may give a null c_str, and strcmp on null is undefined, hence the replacement
    // by an empty text before comparing.
    for (slim_symbol* s : table.symbols())
      if (s->kind == kind && std::strcmp(s->name.c_str() != nullptr ? s->name.c_str() : "", name) == 0) found = s;
    return found;
  }
  // Gives the built object as T, or null both when nothing is declared under the name and when the
  // declaration stayed unbuilt. The cast is unchecked, so T must be the class the text declares.
  template <class T>
  T* object(int32_t kind, const char* name) {
    // built_object is an untyped pointer to the slim_base part, so it goes back through slim_base
    // before the step down to T; a direct cast from void to T would be wrong for a class whose
    // base part does not lie at its start.
    slim_symbol* s = symbol(kind, name);
    return s != nullptr ? static_cast<T*>(static_cast<slim_base*>(s->built_object)) : nullptr;
  }
  // The value object a declaration's argument names, as built.
  slim_symbol* argument_symbol(slim_symbol* s, size_t position) {
    // A plain literal such as 0.25f is held in the value itself and has no symbol, so it gives
    // null, as does a position past the end. An inline constructor such as float_option_var( 2.5f
    // ) is a declaration of its own and gives its symbol.
    if (s == nullptr || position >= s->values.size() || s->values[position].kind != SLIM_SYMBOL) return nullptr;
    return s->values[position].symbol;
  }
  // Reads names from the built objects, not from the declarations, so the two can differ:
  // slim_flag_sense alerted( "currently_alerted" ) is listed as currently_alerted.
  static std::vector<std::string> member_names(const slim_machine* m) {
    std::vector<std::string> names;
    // The array carries no count; the first null entry ends it. An entry after a null would never
    // be seen, which is why a failed member cuts the list short.
    for (slim_base** p = m->members; p != nullptr && *p != nullptr; ++p) names.push_back((*p)->name.c_str());
    return names;
  }

  // Declared first and so destroyed last, after the diagnostics and the capture that are used
  // while texts are parsed into it.
  symbol_table table;
  slim_diagnostics diagnostics;
  // Collects the debug messages from the moment the fixture is made, so a test can look for the
  // reason a declaration was refused.
  debug_capture capture;
};

// Every class word reaches a build slot that answers with its group's code,
// built or not; the words whose classes are still to come build stand-ins
// even from a declaration without arguments.
TEST_F(RealBuilder, EveryClassWordAnswersWithItsCode) {
  // The slots are called straight through the table with a symbol that is not in the symbol table
  // and has no arguments. That shows the code each slot answers even when its class needs
  // arguments and no object can result.
  real_builder builder(table);
  const auto* entries = slim::parser::class_builder_table();
  size_t stand_ins = 0;
  for (size_t i = 0; i < slim::parser::class_builder_count; ++i) {
    const auto& e = entries[i];
    // Looked up by group and name, as a pointer to a member function, so this also proves that the
    // lookup reaches a slot for each table entry.
    auto op = builder.find_build_operation(e.group, e.name);
    ASSERT_NE(op, nullptr) << e.name;
    slim_symbol bare;
    bare.name = "bare";
    slim_build_result r = (builder.*op)(bare);
    int32_t want = 0;
    switch (e.group) {
      case slim::parser::class_group_command: want = SLIM_BUILT_COMMAND; break;
      case slim::parser::class_group_sense: want = SLIM_BUILT_SENSE; break;
      case slim::parser::class_group_state: want = SLIM_BUILT_STATE; break;
      default: {
        const std::string n = e.name;
        // rfind with start 0 is a begins-with test, so numbered overloads of a constructor share
        // one expected code. string_hash_option_var has to be tested before the fallback, because
        // it begins with string_hash as well.
        if (n.rfind("float_option_var", 0) == 0) want = SLIM_BUILT_FLOAT_OPTION_VAR;
        else if (n.rfind("flag_option_var", 0) == 0) want = SLIM_BUILT_FLAG_OPTION_VAR;
        else if (n.rfind("location_option_var", 0) == 0) want = SLIM_BUILT_LOCATION_OPTION_VAR;
        else if (n.rfind("vector3d_option_var", 0) == 0) want = SLIM_BUILT_VECTOR3D_OPTION_VAR;
        else if (n.rfind("string_hash_option_var", 0) == 0) want = SLIM_BUILT_STRING_HASH_OPTION_VAR;
        else want = SLIM_BUILT_STRING_HASH;
      }
    }
    EXPECT_EQ(r.type, want) << e.name;
    // No object is a valid outcome for a class with a required argument; its code has been checked
    // already, and there is nothing more to look at.
    if (r.object == nullptr) continue;
    auto* base = static_cast<slim_base*>(r.object);
    if (dynamic_cast<slim_stand_in_command*>(base) != nullptr || dynamic_cast<slim_stand_in_sense*>(base) != nullptr) {
      ++stand_ins;
      EXPECT_STREQ(base->get_class_name(), e.name);
      EXPECT_STREQ((base->name).c_str(), "bare") << e.name;
    }
  }
  // 149 classes less the 149 the runtime has.
  EXPECT_EQ(stand_ins, 0u);
}

// One row per family of build codes, read from a text the way a behaviour
// file writes it: the object, its code and what its constructor was given.
TEST_F(RealBuilder, EachFamilyBuildsFromItsText) {
  load(
      "SLIM_MACHINE( m )\n"
      "slim_random_sense coin( \"coin\", 0.25f );\n"
      "slim_flag_sense alerted( \"currently_alerted\" );\n"
      "slim_state idle( \"idle\", ASG_STATE_TYPE_HUB, true );\n"
      "slim_skip_rules_command skip( \"skip\", 3, 2 );\n"
      "slim_step_timer_command tick( \"tick\", 2, \"Clock\", 0.5f, 4 );\n"
      "slim_set_flag_command raise( \"raise\", 5, \"currently_alerted\" );\n"
      "slim_metastate any( \"any\", (s8)3 );\n"
      "END_SLIM_MACHINE( m )\n");
  auto* coin = object<slim_random_sense>(SYM_SENSE, "coin");
  ASSERT_NE(coin, nullptr);
  EXPECT_EQ(symbol(SYM_SENSE, "coin")->built_kind, SLIM_BUILT_SENSE);
  EXPECT_FLOAT_EQ(coin->probability.value, 0.25f);

  // The flag sense's only argument is its flag and its name.
  auto* alerted = object<slim_flag_sense>(SYM_SENSE, "alerted");
  ASSERT_NE(alerted, nullptr);
  EXPECT_STREQ((alerted->name).c_str(), "currently_alerted");
  EXPECT_EQ(alerted->flag_index, ai_flag_dictionary::instance()->find(compute_string_hash("currently_alerted")));
  // The dictionary answers -1 for a flag it does not know, so the equality above would also hold
  // if both lookups failed. This line makes sure the flag was found.
  EXPECT_GE(alerted->flag_index, 0);
  EXPECT_FALSE(alerted->evaluate(nullptr, 0, 0.0f));

  auto* idle = object<slim_state>(SYM_STATE, "idle");
  ASSERT_NE(idle, nullptr);
  EXPECT_EQ(symbol(SYM_STATE, "idle")->built_kind, SLIM_BUILT_STATE);
  EXPECT_EQ(idle->asg_type, ASG_STATE_TYPE_HUB);
  // The third argument, true, is the restore setting. The force setting is not written in the text
  // and comes from the class default, false.
  EXPECT_TRUE(idle->restore_asg_on_exit());
  EXPECT_FALSE(idle->force_asg_request());

  auto* skip = object<slim_skip_rules_command>(SYM_COMMAND, "skip");
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(symbol(SYM_COMMAND, "skip")->built_kind, SLIM_BUILT_COMMAND);
  // Phases are bits: 1 enters, 2 updates, 4 exits, as the linking test below shows. So 3 means
  // enter and update, while the 5 of raise means enter and exit.
  EXPECT_EQ(skip->phases, 3u);
  EXPECT_EQ(skip->count, 2);

  // A class default ("1.0f", "true") fills what the text leaves out; the
  // timer's name is a variable name, lower-cased.
  auto* tick = object<slim_step_timer_command>(SYM_COMMAND, "tick");
  ASSERT_NE(tick, nullptr);
  EXPECT_FLOAT_EQ(tick->minimum.value, 0.5f);
  // The text writes 4, an integer, where a float option is wanted; it must arrive as the value
  // 4.0, not as the integer's bit pattern.
  EXPECT_FLOAT_EQ(tick->maximum.value, 4.0f);
  EXPECT_EQ(tick->variable.hash.value, compute_string_hash("clock"));

  auto* raise = object<slim_set_flag_command>(SYM_COMMAND, "raise");
  ASSERT_NE(raise, nullptr);
  EXPECT_EQ(raise->phases, 5u);
  // A sense and a command naming the same flag text must end on one index, or the command would
  // set a flag the sense never reads.
  EXPECT_EQ(raise->flag_index, alerted->flag_index);
  EXPECT_EQ(raise->value.value, 1);
  // The answer is the text of slim_base, not the class word slim_set_flag_command, so code that
  // tells classes apart by this string cannot single out this command.
  EXPECT_STREQ(raise->get_class_name(), "slim::slim_base::cname");

  auto* any = object<slim_metastate>(SYM_STATE, "any");
  ASSERT_NE(any, nullptr);
  // The mode is written with a cast, (s8)3, and must come through the conversion as
  // SLIM_METASTATE_ALL.
  EXPECT_EQ(any->mode, SLIM_METASTATE_ALL);

  slim_machine* m = find_machine_by_name("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(symbol(SYM_MACHINE, "m")->built_kind, SLIM_BUILT_MACHINE);
  EXPECT_EQ(m->name_hash.value, compute_string_hash("m"));
  // Members stand in text order under their objects' own names, hence currently_alerted in second
  // place and not the declared word alerted.
  EXPECT_EQ(member_names(m), (std::vector<std::string>{"coin", "currently_alerted", "idle", "skip", "tick", "raise",
                                                        "any"}));
}

// The target identity senses read their positions, defaults included.
TEST_F(RealBuilder, IdentitySensesReadTheirPositions) {
  load(
      "SLIM_MACHINE( m )\n"
      "slim_has_target_sense has( \"has\", AI_TARGET_ATTACK, 2 );\n"
      "slim_dead_sense dead( \"dead\" );\n"
      "slim_attacking_target_sense hits( \"hits\" );\n"
      "slim_damaged_target_sense hurt( \"hurt\" );\n"
      "slim_target_velocity_sense fast( \"fast\", AI_TARGET_HERO, float_option_var( 4.5f ), flag_option_var( true ) );\n"
      "slim_on_ground_sense down( \"down\", AI_TARGET_SCRATCH );\n"
      "END_SLIM_MACHINE( m )\n");
  auto* has = object<slim_has_target_sense>(SYM_SENSE, "has");
  ASSERT_NE(has, nullptr);
  // AI_TARGET_ATTACK is 2. The named targets used in this test are 2 for attack, 4 for scratch, -1
  // for hero and -2 for self.
  EXPECT_EQ(has->target, 2u);
  EXPECT_EQ(has->wanted_kind, 2);
  auto* dead = object<slim_dead_sense>(SYM_SENSE, "dead");
  ASSERT_NE(dead, nullptr);
  // The target member is unsigned, so self, -2, is held as 4294967294. The cast keeps the
  // comparison between values of the same type. Here it is the default, as the text gives a name
  // only.
  EXPECT_EQ(dead->target, static_cast<uint32_t>(-2));
  auto* hits = object<slim_attacking_target_sense>(SYM_SENSE, "hits");
  ASSERT_NE(hits, nullptr);
  // Both targets are defaults: the attack target is the one attacking and self is the one
  // attacked. Swapping the two constructor parameters would turn the question round, and this pair
  // would catch it.
  EXPECT_EQ(hits->attacker, 2u);
  EXPECT_EQ(hits->attacked, static_cast<uint32_t>(-2));
  auto* hurt = object<slim_damaged_target_sense>(SYM_SENSE, "hurt");
  ASSERT_NE(hurt, nullptr);
  EXPECT_EQ(hurt->target, 2u);
  auto* fast = object<slim_target_velocity_sense>(SYM_SENSE, "fast");
  ASSERT_NE(fast, nullptr);
  EXPECT_EQ(fast->target, static_cast<uint32_t>(-1));
  EXPECT_FLOAT_EQ(fast->speed.value, 4.5f);
  // The constructed flag_option_var( true ) is a literal, so its value is 1 without a flag lookup.
  EXPECT_EQ(fast->or_equal.value, 1);
  auto* down = object<slim_on_ground_sense>(SYM_SENSE, "down");
  ASSERT_NE(down, nullptr);
  EXPECT_EQ(down->target, 4u);
}

// The range, surface, probe and facing senses store their arguments in their
// own member order, defaults included.
TEST_F(RealBuilder, RangeAndProbeSensesReadTheirPositions) {
  // The texts declare the filter and entity type names they use beyond the
  // shared declarations.
  load(
      "enum eEntityFilter { ENTITY_FILTER_REJECT, ENTITY_FILTER_ACCEPT };\n"
      "enum eColgeomFilter { COLGEOM_FILTER_REJECT, COLGEOM_FILTER_SPHERE, COLGEOM_FILTER_ACCEPT,\n"
      "  COLGEOM_FILTER_LINESEG_TEST, COLGEOM_FILTER_WALKABLE };\n"
      "enum eEntityType { ENTITY_TYPE_HERO, ENTITY_TYPE_ENEMY };\n"
      "SLIM_MACHINE( m )\n"
      "slim_within_range_sense near( \"near\", location_option_var( AI_TARGET_ATTACK ), \"reach * 2\" );\n"
      "slim_probe_sense los( \"los\", location_option_var( AI_TARGET_SELF ), location_option_var( AI_TARGET_ATTACK ),\n"
      "  float_option_var( 5.0f ), AI_TARGET_ATTACK, 1, float_option_var( 1.0f ), ENTITY_FILTER_REJECT,\n"
      "  COLGEOM_FILTER_WALKABLE, float_option_var( 2.0f ) );\n"
      "slim_probe_sense plain( \"plain\", location_option_var( AI_TARGET_SELF ), location_option_var( AI_TARGET_HERO ) );\n"
      "slim_facing_target_sense facing( \"facing\", location_option_var( AI_TARGET_HERO ) );\n"
      "slim_entity_type_within_range_sense enemy( \"enemy\", ENTITY_TYPE_ENEMY, float_option_var( 30.0f ) );\n"
      "slim_cramped_engager_sense cramped( \"cramped\", \"4 + 1\", DIRECTION_LEFT );\n"
      "slim_within_no_fly_cone_sense cone( \"cone\" );\n"
      "END_SLIM_MACHINE( m )\n");
  auto* near = object<slim_within_range_sense>(SYM_SENSE, "near");
  ASSERT_NE(near, nullptr);
  // The one location in the text becomes from; to is left out and defaults to self. The range is
  // an expression in quotes, so it is only checked for having compiled, since reach is a variable
  // without a value here.
  EXPECT_EQ(near->from.target, 2u);
  EXPECT_EQ(near->to.target, static_cast<uint32_t>(-2));
  EXPECT_FALSE(near->range.empty());
  EXPECT_FLOAT_EQ(near->mode.value, 0.0f);
  auto* los = object<slim_probe_sense>(SYM_SENSE, "los");
  ASSERT_NE(los, nullptr);
  // All ten positions are written, so this row checks the order: start, end, length, ignored
  // target, origin, hand, the two filters and the relative option follow the name. The filters are
  // counted from the enumerations in this text: ENTITY_FILTER_REJECT is 0 and
  // COLGEOM_FILTER_WALKABLE is 4.
  EXPECT_EQ(los->start.target, static_cast<uint32_t>(-2));
  EXPECT_EQ(los->end.target, 2u);
  EXPECT_FLOAT_EQ(los->length.value, 5.0f);
  EXPECT_EQ(los->ignored, 2u);
  EXPECT_EQ(los->origin, 1);
  EXPECT_FLOAT_EQ(los->hand.value, 1.0f);
  EXPECT_EQ(los->entity_filter, 0u);
  EXPECT_EQ(los->static_filter, 4u);
  EXPECT_FLOAT_EQ(los->relative.value, 2.0f);
  auto* plain = object<slim_probe_sense>(SYM_SENSE, "plain");
  ASSERT_NE(plain, nullptr);
  // Only the name and the two locations are given, so these are the class defaults. By the
  // enumerations above, 1 is ENTITY_FILTER_ACCEPT and 3 is COLGEOM_FILTER_LINESEG_TEST.
  EXPECT_EQ(plain->ignored, 25u);
  EXPECT_EQ(plain->origin, 0);
  EXPECT_EQ(plain->entity_filter, 1u);
  EXPECT_EQ(plain->static_filter, 3u);
  auto* facing = object<slim_facing_target_sense>(SYM_SENSE, "facing");
  ASSERT_NE(facing, nullptr);
  // Everything after the location is a default: an angle of 90, planar on, and the facer is self.
  EXPECT_FLOAT_EQ(facing->angle.value, 90.0f);
  EXPECT_EQ(facing->planar.value, 1);
  EXPECT_EQ(facing->direction, 0u);
  EXPECT_EQ(facing->facer, static_cast<uint32_t>(-2));
  EXPECT_EQ(facing->use_head.value, 0);
  auto* enemy = object<slim_entity_type_within_range_sense>(SYM_SENSE, "enemy");
  ASSERT_NE(enemy, nullptr);
  EXPECT_EQ(enemy->entity_type, 1u);
  EXPECT_FLOAT_EQ(enemy->range.value, 30.0f);
  EXPECT_EQ(enemy->excluded, 25u);
  auto* cramped = object<slim_cramped_engager_sense>(SYM_SENSE, "cramped");
  ASSERT_NE(cramped, nullptr);
  // The radius is given as text and compiled, 4 + 1 giving 5. It names no variable, so it can be
  // evaluated with a null context.
  EXPECT_FLOAT_EQ(cramped->radius.evaluate(nullptr), 5.0f);
  EXPECT_EQ(cramped->direction, 3u);
  EXPECT_FLOAT_EQ(cramped->spread.value, 1.0f);
  auto* cone = object<slim_within_no_fly_cone_sense>(SYM_SENSE, "cone");
  ASSERT_NE(cone, nullptr);
  EXPECT_FLOAT_EQ(cone->slope.value, 1.0f);
  EXPECT_EQ(cone->apex, 2u);
  EXPECT_EQ(cone->point, static_cast<uint32_t>(-2));
  // Again a base class text and not the class word, this time that of slim_sense.
  EXPECT_STREQ(cone->get_class_name(), "slim::slim_sense::cname");
}

// The variable commands and the math sense read their positions, defaults
// included; expressions are compiled when built.
TEST_F(RealBuilder, VariableCommandsReadTheirPositions) {
  // The texts declare the test enumeration themselves.
  load(
      "enum eMathSenseTest { EQUAL_TO, GREATER_THAN, LESS_THAN };\n"
      "SLIM_MACHINE( m )\n"
      "slim_set_float_var_command half( \"half\", 1, \"Half\", \"(2 + 3) * 4 / 2\" );\n"
      "slim_set_int_var_command blank( \"blank\", 2, \"count\", \"\" );\n"
      "slim_set_float_var_on_target_command copy( \"copy\", 1, \"level\", \"level\", AI_TARGET_ATTACK );\n"
      "slim_set_flag_on_target_command raise( \"raise\", 4, \"currently_alerted\" );\n"
      "slim_set_var_to_range_command far( \"far\", 2, \"range\", location_option_var( AI_TARGET_ATTACK ) );\n"
      "slim_set_var_to_speed_command speed( \"speed\", 2, \"speed\" );\n"
      "slim_math_sense bigger( \"bigger\", \"2 ^ 3 ^ 2\", GREATER_THAN, \"511\" );\n"
      "END_SLIM_MACHINE( m )\n");
  auto* half = object<slim_set_float_var_command>(SYM_COMMAND, "half");
  ASSERT_NE(half, nullptr);
  EXPECT_EQ(half->phases, 1u);
  EXPECT_EQ(half->variable.hash.value, compute_string_hash("half"));
  ASSERT_FALSE(half->expression.empty());
  // The brackets count: (2 + 3) * 4 / 2 is 5 * 4 = 20, halved to 10. Without them the result would
  // be 2 + 12 / 2 = 8.
  EXPECT_FLOAT_EQ(half->expression.evaluate(nullptr), 10.0f);
  auto* blank = object<slim_set_int_var_command>(SYM_COMMAND, "blank");
  ASSERT_NE(blank, nullptr);
  EXPECT_TRUE(blank->expression.empty());
  auto* copy = object<slim_set_float_var_on_target_command>(SYM_COMMAND, "copy");
  ASSERT_NE(copy, nullptr);
  // Only one target is written. It fills the target, 2, and the source falls back to self, -2.
  // These commands hold targets as signed numbers, unlike the senses above, so no cast is needed.
  EXPECT_EQ(copy->target, 2);
  EXPECT_EQ(copy->source, -2);
  auto* raise = object<slim_set_flag_on_target_command>(SYM_COMMAND, "raise");
  ASSERT_NE(raise, nullptr);
  EXPECT_GE(raise->flag_index, 0);
  EXPECT_EQ(raise->value.value, 1);
  EXPECT_EQ(raise->target, -2);
  auto* far = object<slim_set_var_to_range_command>(SYM_COMMAND, "far");
  ASSERT_NE(far, nullptr);
  EXPECT_EQ(far->location_a.target, 2u);
  EXPECT_EQ(far->location_b.target, ai_target_self);
  EXPECT_FLOAT_EQ(far->range_mode.value, 0.0f);
  // The default mode must be a literal 0, not a variable that happens to read 0; the value alone
  // would not tell the two apart.
  EXPECT_EQ(far->range_mode.is_variable, 0);
  auto* speed = object<slim_set_var_to_speed_command>(SYM_COMMAND, "speed");
  ASSERT_NE(speed, nullptr);
  EXPECT_EQ(speed->target, 2);
  auto* bigger = object<slim_math_sense>(SYM_SENSE, "bigger");
  ASSERT_NE(bigger, nullptr);
  EXPECT_EQ(bigger->sense_type, 50u);
  EXPECT_EQ(bigger->test, 1u);
  // The power operator groups from the right: 2 ^ 3 ^ 2 is 2 ^ 9 = 512. Grouped from the left it
  // would be 8 ^ 2 = 64, which is not greater than 511.
  EXPECT_FLOAT_EQ(bigger->left.evaluate(nullptr), 512.0f);
  EXPECT_FLOAT_EQ(bigger->right.evaluate(nullptr), 511.0f);
}

// The fourteen value constructors, each from the literal its overload takes.
TEST_F(RealBuilder, ValueConstructorsBuildTheirVariables) {
  load(
      "SLIM_MACHINE( v )\n"
      "slim_random_sense f1( \"f1\", float_option_var( 2.5f ) );\n"
      "slim_random_sense f2( \"f2\", float_option_var( \"Speed\" ) );\n"
      "slim_random_sense f3( \"f3\", float_option_var( 3 ) );\n"
      "slim_random_sense f4( \"f4\", float_option_var( AI_TARGET_SELF ) );\n"
      "slim_ancestor_return_value_sense g1( \"g1\", NO_EXIT, flag_option_var( true ) );\n"
      "slim_ancestor_return_value_sense g2( \"g2\", NO_EXIT, flag_option_var( \"is_slim_actor\" ) );\n"
      "slim_ancestor_return_value_sense g3( \"g3\", NO_EXIT, flag_option_var( \"no_such_flag\" ) );\n"
      "END_SLIM_MACHINE( v )\n");
  // What one float_option_var literal should give. A number is stored as the value, an integer 3
  // as 3.0 and the enumeration name AI_TARGET_SELF as -2.0, while a string names a variable and
  // leaves the value at 0.
  struct row {
    const char* sense;
    float value;
    bool named;
  } floats[] = {{"f1", 2.5f, false}, {"f2", 0.0f, true}, {"f3", 3.0f, false}, {"f4", -2.0f, false}};
  for (const row& r : floats) {
    slim_symbol* s = symbol(SYM_SENSE, r.sense);
    // Position 0 is the sense's name, so the option variable is at position 1.
    slim_symbol* made = argument_symbol(s, 1);
    ASSERT_NE(made, nullptr) << r.sense;
    EXPECT_EQ(made->built_kind, SLIM_BUILT_FLOAT_OPTION_VAR) << r.sense;
    auto* ov = static_cast<float_option_var*>(made->built_object);
    ASSERT_NE(ov, nullptr) << r.sense;
    EXPECT_FLOAT_EQ(ov->value, r.value) << r.sense;
    EXPECT_EQ(ov->is_variable != 0, r.named) << r.sense;
    // The sense holds a copy, not the declared object.
    EXPECT_NE(&object<slim_random_sense>(SYM_SENSE, r.sense)->probability, ov);
  }
  EXPECT_EQ(static_cast<float_option_var*>(argument_symbol(symbol(SYM_SENSE, "f2"), 1)->built_object)->variable.hash.value,
            compute_string_hash("speed"));
  // The three flag outcomes. A literal has index -1 and carries its value, a known flag name gives
  // its index with value 0, and an unknown name ends as index -1 with value 0, the same as a
  // literal false.
  struct flag_row {
    const char* sense;
    int32_t index;
    uint8_t value;
  } flags[] = {{"g1", -1, 1}, {"g2", 538, 0}, {"g3", -1, 0}};
  for (const flag_row& r : flags) {
    auto* g = object<slim_ancestor_return_value_sense>(SYM_SENSE, r.sense);
    ASSERT_NE(g, nullptr) << r.sense;
    EXPECT_EQ(argument_symbol(symbol(SYM_SENSE, r.sense), 2)->built_kind, SLIM_BUILT_FLAG_OPTION_VAR);
    EXPECT_EQ(g->expected.flag_index, r.index) << r.sense;
    EXPECT_EQ(g->expected.value, r.value) << r.sense;
  }
}

// The other constructors, built directly from declarations made the way the
// parser makes them (their users are classes still to come).
TEST_F(RealBuilder, HashVectorAndLocationConstructors) {
  real_builder builder(table);
  // Makes a value like the parser's: the source text, its kind and 32 bits of data. What data
  // holds depends on the kind, so a caller has to pass matching ones.
  auto value = [](int32_t kind, const char* text, uint32_t data = 0) {
    parse_value v;
    v.text = text;
    v.kind = kind;
    v.data = data;
    return v;
  };
  slim_symbol by_text;
  by_text.values = {value(SLIM_STRING, "Foo")};
  slim_build_result h = builder.build_string_hash(by_text);
  ASSERT_NE(h.object, nullptr);
  EXPECT_EQ(h.type, SLIM_BUILT_STRING_HASH);
  // The text is Foo but the expected hash is that of foo: names are lower-cased before hashing, so
  // spelling by case does not matter.
  EXPECT_EQ(static_cast<string_hash*>(h.object)->value, compute_string_hash("foo"));

  slim_symbol by_number;
  by_number.values = {value(SLIM_INT, "1234", 1234)};
  h = builder.build_string_hash_2(by_number);
  ASSERT_NE(h.object, nullptr);
  // A number is taken as the hash itself and not hashed again, so 1234 stays 1234.
  EXPECT_EQ(static_cast<string_hash*>(h.object)->value, 1234u);

  h = builder.build_string_hash_option_var(by_number);
  ASSERT_NE(h.object, nullptr);
  EXPECT_EQ(h.type, SLIM_BUILT_STRING_HASH_OPTION_VAR);
  // The two overloads fill different members: a number sets the value, while a text, checked
  // below, names the variable to read it from.
  EXPECT_EQ(static_cast<string_hash_option_var*>(h.object)->value.value, 1234u);
  h = builder.build_string_hash_option_var_2(by_text);
  ASSERT_NE(h.object, nullptr);
  EXPECT_EQ(static_cast<string_hash_option_var*>(h.object)->variable.hash.value, compute_string_hash("foo"));

  h = builder.build_vector3d_option_var_2(by_text);
  ASSERT_NE(h.object, nullptr);
  EXPECT_EQ(h.type, SLIM_BUILT_VECTOR3D_OPTION_VAR);
  EXPECT_NE(static_cast<vector3d_option_var*>(h.object)->is_variable, 0);

  slim_symbol location;
  float f = 3.0f;
  uint32_t bits;
  // A float travels in the 32-bit data as its bit pattern, 3.0f as 0x40400000. Passing the number
  // 3 instead would be read back as a tiny fraction.
  std::memcpy(&bits, &f, 4);
  location.values = {value(SLIM_ENUM, "AI_TARGET_ATTACK", 2), value(SLIM_INT, "1", 1), value(SLIM_INT, "6", 6),
                     value(SLIM_FLOAT, "3.0f", bits), value(SLIM_ENUM, "AI_TARGET_HERO", static_cast<uint32_t>(-1)),
                     value(SLIM_BOOL, "true", 1), value(SLIM_INT, "2", 2), value(SLIM_BOOL, "false", 0)};
  h = builder.build_location_option_var(location);
  ASSERT_NE(h.object, nullptr);
  EXPECT_EQ(h.type, SLIM_BUILT_LOCATION_OPTION_VAR);
  auto* l = static_cast<location_option_var*>(h.object);
  EXPECT_EQ(l->target, 2u);
  // Integer literals in float positions are converted by value, 1 to 1.0 and 6 to 6.0, whereas the
  // distance next to them is restored from its bits.
  EXPECT_FLOAT_EQ(l->direction_a.value, 1.0f);
  EXPECT_FLOAT_EQ(l->direction_b.value, 6.0f);
  EXPECT_FLOAT_EQ(l->distance.value, 3.0f);
  EXPECT_EQ(l->reference, static_cast<uint32_t>(-1));
  EXPECT_EQ(l->relative_to_reference.value, 1);
  EXPECT_FLOAT_EQ(l->flatten_mode.value, 2.0f);
  EXPECT_EQ(l->explicit_offsets.value, 0);
}

// An object named in several places is one object: a wrapper's argument, a
// member of its machine, and a member another machine lists by `&`.
TEST_F(RealBuilder, OneObjectPerDeclaration) {
  load(
      "SLIM_MACHINE( a )\n"
      "slim_state idle( \"idle\" );\n"
      "slim_skip_rules_command skip( \"skip\", 1, 2 );\n"
      "slim_delayed_command later( new slim_skip_rules_command( \"inner\", 3, 1 ), 0.5f );\n"
      "END_SLIM_MACHINE( a )\n"
      "SLIM_MACHINE( b )\n"
      "&a::idle;\n"
      "&a::skip;\n"
      "END_SLIM_MACHINE( b )\n");
  slim_machine* a = find_machine_by_name("a");
  slim_machine* b = find_machine_by_name("b");
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  // Pointers are compared, not names: an entry written with & must reuse the object, so that a
  // state listed by two machines is one state and not two equal ones.
  EXPECT_EQ(a->members[0], b->members[0]);
  EXPECT_EQ(a->members[1], b->members[1]);
  auto* later = static_cast<slim_delayed_command*>(a->members[2]);
  ASSERT_NE(later->command, nullptr);
  EXPECT_STREQ((later->command->name).c_str(), "inner");
  // The wrapper takes its command's name and phases.
  EXPECT_STREQ((later->name).c_str(), "inner");
  // Each machine is in the loaded-machine list once, in build order.
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->next, nullptr);

  // A later file that lists a machine of an earlier one builds nothing again.
  const size_t blocks = slim_built_block_count();
  load("SLIM_MACHINE( c ) &a::idle; END_SLIM_MACHINE( c )\n", "second");
  slim_machine* c = find_machine_by_name("c");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->members[0], a->members[0]);
  // New machines are appended at the tail, so loading another file does not change the order of
  // those already there.
  EXPECT_EQ(b->next, c);
  EXPECT_EQ(slim_built_block_count(), blocks + 2);  // c's members and its record, nothing of a or b
}

// A declaration whose argument no conversion takes builds nothing: its slot
// gives back every block it took, the declaration stays unbuilt, and in
// its machine the member list ends there.
TEST_F(RealBuilder, AFailedMemberBuildsNothingAndEndsTheList) {
  counting_heap heap;
  // The allocator is shared by all building, so the previous one is kept and put back right after
  // the load, before an assertion can leave the test with the local heap still installed.
  slim_build_allocator previous = set_slim_build_allocator({&counting_heap::allocate, &counting_heap::release});
  load(
      "SLIM_MACHINE( m )\n"
      "slim_state idle( \"idle\" );\n"
      "slim_step_timer_command bad( \"bad\", 2, \"clock\", 0.5f, 4, 1.5f );\n"
      "slim_skip_rules_command after( \"after\", 1, 2 );\n"
      "END_SLIM_MACHINE( m )\n");
  set_slim_build_allocator(previous);
  // Positions count from 0 with the name: 1.5f is the sixth value, position 5, where a flag option
  // is wanted and a float is not accepted.
  EXPECT_TRUE(capture.contains("slim_step_timer_command 'bad': argument 5 (ARG_FLAG_OPTION_VAR)"));
  slim_symbol* bad = symbol(SYM_COMMAND, "bad");
  ASSERT_NE(bad, nullptr);
  EXPECT_EQ(bad->built_object, nullptr);
  slim_machine* m = find_machine_by_name("m");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(member_names(m), std::vector<std::string>{"idle"});
  // The later command is built although the member list stops before it. A failure shortens the
  // list; it does not stop the building of the remaining declarations.
  ASSERT_NE(symbol(SYM_COMMAND, "after")->built_object, nullptr);
  // What is still out is exactly what was built and kept: the state, the
  // later command, the member list and the machine record.
  EXPECT_EQ(heap.live(), static_cast<int64_t>(slim_built_block_count()));
  // The default allocator is back by now, yet these blocks must return to the counting heap they
  // came from; otherwise its live count would not reach 0.
  slim_release_built_objects();
  EXPECT_EQ(heap.live(), 0);
}

// Out of memory for the object itself: nothing is read, the code still
// says what would have been built, and a later reference tries again.
TEST_F(RealBuilder, AnObjectThatCannotBeAllocatedIsTriedAgainLater) {
  counting_heap heap;
  slim_build_allocator previous = set_slim_build_allocator({&counting_heap::allocate, &counting_heap::release});
  // Parsed but not loaded, since a load would build the command before the failing allocation is
  // set up.
  parse("SLIM_MACHINE( m ) slim_skip_rules_command skip( \"skip\", 1, 2 ); END_SLIM_MACHINE( m )\n", "m");
  real_builder builder(table);
  slim_symbol* skip = symbol(SYM_COMMAND, "skip");
  // With 0 the very next allocation fails; the -1 further down lifts the limit again.
  heap.fail_after(0);
  slim_build_result r = builder.build_symbol(*skip);
  EXPECT_EQ(r.object, nullptr);
  EXPECT_EQ(r.type, SLIM_BUILT_COMMAND);
  // The symbol must stay without an object. A stored result of the failed try would be taken as
  // built, and the second call would not try again.
  EXPECT_EQ(skip->built_object, nullptr);
  EXPECT_EQ(heap.live(), 0);
  heap.fail_after(-1);
  r = builder.build_symbol(*skip);
  EXPECT_NE(r.object, nullptr);
  EXPECT_EQ(skip->built_object, r.object);
  set_slim_build_allocator(previous);
}

// Arrays: the elements in one block, the element count recorded, the code
// BUILT_NONE though there is an object; a count beside the array is clamped
// to it.
TEST_F(RealBuilder, ArraysRecordTheirElementCount) {
  load("float weights[3] = { 1.0f, 2.0f, 3.5f };\n");
  slim_symbol* weights = symbol(SYM_VARIABLE, "weights");
  ASSERT_NE(weights, nullptr);
  real_builder builder(table);
  // A load builds machines, and this array belongs to none, so it is built on request here.
  slim_build_result r = builder.build_symbol(*weights);
  ASSERT_NE(r.object, nullptr);
  // The code cannot be used to tell whether an array was built; a caller has to look at the object
  // pointer.
  EXPECT_EQ(r.type, SLIM_BUILT_NONE);
  EXPECT_EQ(weights->built_object, r.object);
  const float* f = static_cast<const float*>(r.object);
  EXPECT_FLOAT_EQ(f[0], 1.0f);
  EXPECT_FLOAT_EQ(f[2], 3.5f);
  EXPECT_EQ(slim::parser::slim_array_element_count(r.object), 3u);
  struct {
    // Limits on both sides of the three elements: 2 and 3 pass unchanged, 4 and 1000 come down to
    // 3, and -1 goes up to 0.
    int32_t count, clamped;
  } counts[] = {{2, 2}, {3, 3}, {4, 3}, {1000, 3}, {-1, 0}};
  for (const auto& c : counts) EXPECT_EQ(slim::parser::clamp_to_array_count(r.object, c.count), c.clamped) << c.count;
  // Anything that is not an array the builder made holds nothing.
  EXPECT_EQ(slim::parser::slim_array_element_count(&counts), 0u);
  // A null array has a count of 0, so a wanted 5 is clamped to 0 and a loop over it does nothing.
  EXPECT_EQ(slim::parser::clamp_to_array_count(nullptr, 5), 0);
  // Asked again, the declaration gives the same array.
  EXPECT_EQ(builder.build_symbol(*weights).object, r.object);
}

// The rule's four-, three- and two-argument forms, and to-states that are
// no state.
TEST_F(RealBuilder, RulesInTheirForms) {
  load(
      "SLIM_MACHINE( m )\n"
      "slim_state idle( \"idle\" );\n"
      "slim_state alert( \"alert\" );\n"
      "slim_metastate any( \"any\", (s8)3 );\n"
      "slim_rule( \"to_alert\", &idle, &alert, \"seen & !dead\" );\n"
      "slim_rule( \"seen\", &idle, &alert );\n"
      "slim_rule( \"heard\", &idle );\n"
      "slim_rule( \"named\", &idle, \"not a state\", \"quiet\" );\n"
      "slim_rule( \"meta\", &idle, &any, 7 );\n"
      "END_SLIM_MACHINE( m )\n");
  slim_machine* m = find_machine_by_name("m");
  ASSERT_NE(m, nullptr);
  auto* idle = object<slim_state>(SYM_STATE, "idle");
  auto* alert = object<slim_state>(SYM_STATE, "alert");
  // Expected results in text order. With three or two arguments the first is both name and
  // condition. In named the third argument is a string, so there is no to-state; in meta it is a
  // metastate, which also gives none, and the fourth, 7, is not a string, so the condition falls
  // back to the first argument.
  struct {
    const char* name;
    slim_state* to;
    const char* condition;
  } rows[] = {{"to_alert", alert, "seen & !dead"}, {"seen", alert, "seen"}, {"heard", nullptr, "heard"},
              {"named", nullptr, "quiet"},         {"meta", nullptr, "meta"}};
  std::vector<slim_rule*> rules;
  // States stand in the same array, so the kind code is checked before the cast to slim_rule.
  // Order is kept, which lets rule i be compared with row i.
  for (slim_base** p = m->members; *p != nullptr; ++p)
    if ((*p)->kind_code == SLIM_KIND_RULE) rules.push_back(static_cast<slim_rule*>(*p));
  // Must stop the test on a mismatch, because the loop below indexes rows by the number of rules
  // found.
  ASSERT_EQ(rules.size(), std::size(rows));
  for (size_t i = 0; i < rules.size(); ++i) {
    EXPECT_STREQ((rules[i]->name).c_str(), rows[i].name) << i;
    EXPECT_EQ(rules[i]->from_state, idle) << rows[i].name;
    EXPECT_EQ(rules[i]->to_state, rows[i].to) << rows[i].name;
    EXPECT_STREQ((rules[i]->condition_text).c_str(), rows[i].condition) << rows[i].name;
  }
}

// A rule without the state it leaves from builds nothing.
TEST_F(RealBuilder, ARuleWithoutItsFromStateIsRefused) {
  load("SLIM_MACHINE( m ) slim_state idle( \"idle\" ); slim_rule( \"lost\" ); END_SLIM_MACHINE( m )\n");
  slim_machine* m = find_machine_by_name("m");
  ASSERT_NE(m, nullptr);
  // The refused rule ends the member list like another failed member, but the machine itself is
  // still built with the state before it.
  EXPECT_EQ(member_names(m), std::vector<std::string>{"idle"});
  EXPECT_TRUE(capture.contains("rule 'lost' needs a text and the state it leaves from"));
}

// A machine named by text is found also when it is built after the command
// naming it, once the names are looked up again.
TEST_F(RealBuilder, NamedMachinesAreFoundAgainOnceAllAreThere) {
  load(
      "SLIM_MACHINE( first )\n"
      "slim_run_submachine_command run( \"run\", \"Later\" );\n"
      "slim_set_current_machine_for_type_command pick( \"pick\", 1, SLIM_MACHINE_MAIN, \"later\" );\n"
      "slim_run_submachine_command none( \"none\", \"never_built\" );\n"
      "END_SLIM_MACHINE( first )\n");
  // Loaded as a second file, so the machine does not exist when the commands above are built. They
  // are built all the same, with a null machine. The command says Later and the machine is later,
  // so the match must ignore case.
  load("SLIM_MACHINE( later ) slim_state s( \"s\" ); END_SLIM_MACHINE( later )\n", "later");
  auto* run = object<slim_run_submachine_command>(SYM_COMMAND, "run");
  auto* pick = object<slim_set_current_machine_for_type_command>(SYM_COMMAND, "pick");
  auto* none = object<slim_run_submachine_command>(SYM_COMMAND, "none");
  ASSERT_NE(run, nullptr);
  ASSERT_NE(pick, nullptr);
  EXPECT_EQ(run->machine, nullptr);
  slim::parser::resolve_named_machines();
  slim_machine* later = find_machine_by_name("later");
  ASSERT_NE(later, nullptr);
  EXPECT_EQ(run->machine, later);
  EXPECT_EQ(pick->machine, later);
  EXPECT_EQ(pick->machine_type, 0u);
  // A name with no machine behind it stays null after the second lookup, so code running the
  // command has to expect null.
  EXPECT_EQ(none->machine, nullptr);
}

// Member linking: each kind along its chain from its first entry, commands
// joining the vectors of the state before them by their phases.
TEST_F(RealBuilder, MembersLinkAlongTheirChains) {
  load(
      "SLIM_MACHINE( m )\n"
      "slim_state idle( \"idle\" );\n"
      "slim_skip_rules_command both( \"both\", 5, 1 );\n"
      "slim_skip_rules_command every( \"every\", 2, 1 );\n"
      "slim_state alert( \"alert\" );\n"
      "slim_skip_rules_command leave( \"leave\", 4, 1 );\n"
      "slim_rule( \"r1\", &idle, &alert );\n"
      "slim_skip_rules_command on_rule( \"on_rule\", 0x17, 1 );\n"
      "slim_rule( \"r2\", &alert, &idle );\n"
      "END_SLIM_MACHINE( m )\n"
      "SLIM_MACHINE( bare ) slim_state only( \"only\" ); END_SLIM_MACHINE( bare )\n");
  slim_machine* m = find_machine_by_name("m");
  ASSERT_NE(m, nullptr);
  // Loading only fills the member array; the command vectors and first_rule tested below are set
  // by this call.
  prepare_machine(m);
  auto names = [](const std::vector<slim_command*>& v) {
    std::vector<std::string> out;
    for (slim_command* c : v) out.push_back(c->name.c_str());
    return out;
  };
  auto* idle = object<slim_state>(SYM_STATE, "idle");
  auto* alert = object<slim_state>(SYM_STATE, "alert");
  // both has phases 5, that is 1 + 4, so it joins the enter and the exit vector but not the update
  // one, where every with phase 2 stands alone.
  EXPECT_EQ(names(idle->enter_commands), std::vector<std::string>{"both"});
  EXPECT_EQ(names(idle->update_commands), std::vector<std::string>{"every"});
  EXPECT_EQ(names(idle->exit_commands), std::vector<std::string>{"both"});
  // leave follows alert in the text and so belongs to alert, not idle. on_rule has the exit bit
  // too (0x17 contains 4), but it comes after a rule and must not show up here.
  EXPECT_EQ(names(alert->exit_commands), std::vector<std::string>{"leave"});
  // Entries count from 0: idle, both, every, alert, leave, then r1 at 5.
  EXPECT_EQ(m->first_rule, 5u);
  // A rule keeps a pointer to its own entry in the machine's array, here index 7 after on_rule at
  // 6, so a walk can go on from the rule without searching for it.
  EXPECT_EQ(object<slim_rule>(SYM_RULE, "r2")->members, &m->members[7]);
  // Without rules, the first rule is the terminating entry.
  slim_machine* bare = find_machine_by_name("bare");
  prepare_machine(bare);
  // The one state is entry 0 and the ending null is entry 1, so a walk over the rules starts on
  // the null and stops at once, with no special case for a machine without rules.
  EXPECT_EQ(bare->first_rule, 1u);
}

}  // namespace
