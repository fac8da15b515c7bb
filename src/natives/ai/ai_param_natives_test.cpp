/*
 * Checks the parameter natives by calling them by script name with raw argument words and
 * comparing the words they return. Values are also read straight from the param_list behind them,
 * so a setter and getter that were wrong in the same way would still show. The tests cover the
 * core's list and a module's list, entities with no list, vehicles, and the random draws of float
 * variances. A closing table runs the natives mostly on a dead handle, to fix the arguments they
 * take and the answers they fall back to.
 */
#include "natives/ai/ai_param_natives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "ai/framework/ai_actor_test_support.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/traffic/vehicle_ai.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "entity/model/entity.h"
#include "interfaces/vehicle/vehicle_test_support.h"
#include "natives/native_call_test_support.h"
#include "natives/native_case_table_test_support.h"
#include "script/vm/instances/script_ref_table.h"

namespace {

// Copies the bits and does not convert the value: 2.5f becomes the word 0x40200000, the form a
// number has in an argument slot.
uint32_t num_word(float f) {
  uint32_t w;
  std::memcpy(&w, &f, 4);
  return w;
}
// A script string travels as a 32-bit word holding its address, so the word is widened to pointer
// size before the cast.
const char* word_text(uint32_t w) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(w)); }
// The same hash the natives apply to a name, for looking into a list directly.
uint32_t h(const char* name) { return compute_string_hash(name); }

// Built on the car fixture, since one test needs a real vehicle; the others create their own
// actors and entities.
class AiParamNatives : public vehicle_test::car_fixture {
 protected:
  // The str results are script strings: the reference table holds them.
  void SetUp() override {
    // The world comes up before the reference table and goes down after it.
    car_fixture::SetUp();
    create_script_ref_table();
  }
  void TearDown() override {
    destroy_script_ref_table();
    car_fixture::TearDown();
  }
  // Takes the arguments by value; the span over them is valid for the length of this call.
  std::vector<uint32_t> call(const char* name, std::vector<uint32_t> args) {
    return call_listed_native(ai_param_natives(), name, std::span<const uint32_t>(args));
  }
  // For natives that answer one number. at(0) throws if no result came back, so a missing answer
  // fails the test and is not read as garbage.
  float num(const char* name, std::vector<uint32_t> args) { return word_float(call(name, std::move(args)).at(0)); }
};

// Each kind written through its setter reads back through both getters;
// a name never written reads the plain default, or the default given.
TEST_F(AiParamNatives, EachKindOnTheCoreAndOnAModule) {
  ai_test::ai_actor guard("guard");
  guard.core->owner = &guard;
  // The module pointer is kept so that its list can be read without going through the natives.
  auto* basic = static_cast<ai_basic_inode*>(guard.core->add_inode(new ai_basic_inode()));
  const uint32_t g = guard.handle;
  // A second live entity, so that a stored handle can be told from the guard's own.
  entity other(string_hash("other"), 0u);
  const uint32_t kind = text_word("ai_basic_inode");

  // The same checks run for both address forms; a module's natives differ by a name part and one
  // more argument.
  for (bool module : {false, true}) {
    SCOPED_TRACE(module ? "module" : "core");
    // The entity, then the kind name for a module's natives, then the name.
    auto args = [&](const char* name, std::vector<uint32_t> rest) {
      // For the value 2.5 this gives entity, name, value on the core and entity, kind, name, value
      // on the module.
      std::vector<uint32_t> a = {g};
      if (module) a.push_back(kind);
      a.push_back(text_word(name));
      a.insert(a.end(), rest.begin(), rest.end());
      return a;
    };
    // named("set", "float", "__num") gives slf__entity__set_ai_param_float__str__num__t for the
    // core, and slf__entity__set_inode_param_float__str__str__num__t for the module. The string
    // lives to the end of the calling statement, so c_str() may be passed straight on.
    auto named = [&](const char* form, const char* type, const char* tail) {
      return std::string("slf__entity__") + form + (module ? "_inode_param_" : "_ai_param_") + type +
             (module ? "__str__str" : "__str") + tail + "__t";
    };
    call(named("set", "float", "__num").c_str(), args("f", {num_word(2.5f)}));
    // A negative fraction tells truncation from rounding down: -7 against -8.
    call(named("set", "int", "__num").c_str(), args("i", {num_word(-7.9f)}));
    call(named("set", "str", "__str").c_str(), args("s", {text_word("GANG_A")}));
    // One hash is written from text and one as a ready word, each under its own name, to show that
    // the second is not hashed again.
    call(named("set", "hash", "__str").c_str(), args("h", {text_word("team")}));
    call(named("set", "hash", "__uint").c_str(), args("u", {0x1234u}));
    call(named("set", "vector3d", "__vector3d").c_str(), args("v", {num_word(1), num_word(2), num_word(3)}));
    call(named("set", "entity", "__entity").c_str(), args("e", {other.handle}));

    // Reads the list itself first, so a failure here points at the setter and one further down at
    // the getter.
    const param_list& list = module ? basic->params() : guard.core->params;
    EXPECT_EQ(list.get_float_plain(h("f")), 2.5f);
    EXPECT_EQ(list.get_int_plain(h("i")), -7) << "truncated toward zero";

    EXPECT_EQ(num(named("get", "float", "").c_str(), args("f", {})), 2.5f);
    EXPECT_EQ(num(named("get", "int", "").c_str(), args("i", {})), -7.0f);
    EXPECT_STREQ(word_text(call(named("get", "str", "").c_str(), args("s", {})).at(0)), "GANG_A");
    EXPECT_EQ(call(named("get", "hash", "").c_str(), args("h", {})).at(0), h("team"));
    EXPECT_EQ(call(named("get", "hash", "").c_str(), args("u", {})).at(0), 0x1234u);
    // A vector answers with three words, x first.
    EXPECT_EQ(call(named("get", "vector3d", "").c_str(), args("v", {})),
              (std::vector<uint32_t>{num_word(1), num_word(2), num_word(3)}));
    EXPECT_EQ(call(named("get", "entity", "").c_str(), args("e", {})).at(0), other.handle);
    // The string_hash read exists for modules alone and must find what the hash setter stored.
    if (module) {
      EXPECT_EQ(call(named("get", "string_hash", "").c_str(), args("h", {})).at(0), h("team"));
    }

    // Absent: the plain getters' defaults, or the given default.
    EXPECT_EQ(num(named("get", "float", "").c_str(), args("none", {})), 0.0f);
    EXPECT_STREQ(word_text(call(named("get", "str", "").c_str(), args("none", {})).at(0)), "");
    // The same default of 4.5 is offered for an absent and for a stored name: the first answers
    // 4.5, the second the stored 2.5.
    EXPECT_EQ(num(named("get_optional", "float", "__num").c_str(), args("none", {num_word(4.5f)})), 4.5f);
    EXPECT_EQ(num(named("get_optional", "float", "__num").c_str(), args("f", {num_word(4.5f)})), 2.5f);
    EXPECT_EQ(num(named("get_optional", "int", "__num").c_str(), args("none", {num_word(3.75f)})), 3.0f)
        << "the default truncated for the lookup";
    // A stored -7 wins over the default, so the 3.75 plays no part.
    EXPECT_EQ(num(named("get_optional", "int", "__num").c_str(), args("i", {num_word(3.75f)})), -7.0f);
    EXPECT_STREQ(word_text(call(named("get_optional", "str", "__str").c_str(), args("none", {text_word("dflt")})).at(0)),
                 "dflt");
    // The text default comes back as its hash, not as a string.
    EXPECT_EQ(call(named("get_optional", "hash", "__str").c_str(), args("none", {text_word("x")})).at(0), h("x"));
    EXPECT_EQ(call(named("get_optional", "vector3d", "__vector3d").c_str(), args("none", {num_word(7), num_word(8), num_word(9)})),
              (std::vector<uint32_t>{num_word(7), num_word(8), num_word(9)}));
    EXPECT_EQ(call(named("get_optional", "entity", "__entity").c_str(), args("none", {g})).at(0), g);
    if (module) {
      // This form takes a ready hash as its default, so 99 comes back untouched.
      EXPECT_EQ(call("slf__entity__get_optional_inode_param_string_hash__str__str__uint__t", args("none", {99u})).at(0), 99u);
    }
  }
  EXPECT_EQ(guard.core->params.get_float_plain(h("f")), 2.5f) << "the module's writes left the core's alone";
}

// A gone entity reads -1.0 through the ai_param reads, a live one without
// AI 0.0; an unknown module kind addresses nothing.
TEST_F(AiParamNatives, GoneEntitiesEntitiesWithoutAiAndUnknownModules) {
  ai_test::ai_actor guard("guard");
  guard.core->owner = &guard;
  guard.core->add_inode(new ai_basic_inode());
  // Set directly in the list, so the reads below do not depend on a setter native.
  guard.core->params.set_float(h("sight_range"), 42.5f);
  actor plain(string_hash("plain"), 0);
  entity prop(string_hash("prop"), 0);
  // Holds the handle of an entity destroyed at the end of the inner scope. It was valid once,
  // which tests a stale handle and not merely a zero one.
  uint32_t gone = 0;
  {
    entity e(string_hash("gone"), 0);
    gone = e.handle;
  }
  const struct {
    const char* what;
    uint32_t handle;
    // required is the answer of the plain float read. For the entity default, 1.0 means the
    // default comes back and 0.0 means no entity does.
    float required, optional_int, optional_entity_is_default;
  } rows[] = {
      {"the core", guard.handle, 42.5f, 0.0f, 1.0f},
      {"an actor without AI", plain.handle, 0.0f, 2.5f, 1.0f},
      {"an entity that is no actor", prop.handle, 0.0f, 2.5f, 1.0f},
      {"a gone entity", gone, -1.0f, 2.5f, 0.0f},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    // The name is given in capitals though the value was stored under the lower-case hash, so name
    // hashing must ignore case.
    EXPECT_EQ(num("slf__entity__get_ai_param_float__str__t", {r.handle, text_word("SIGHT_RANGE")}), r.required);
    // A negative required value marks the gone entity's row, the one place where an absent number
    // reads -1.0.
    EXPECT_EQ(num("slf__entity__get_ai_param_int__str__t", {r.handle, text_word("nothing")}), r.required < 0 ? -1.0f : 0.0f);
    EXPECT_EQ(num("slf__entity__get_ai_param_float_variance__str__t", {r.handle, text_word("nothing")}),
              r.required < 0 ? -1.0f : 0.0f);
    // The guard has a list, so the lookup truncates 2.5 to 2.0; the other rows have none and get
    // 2.5 back.
    EXPECT_EQ(num("slf__entity__get_optional_ai_param_int__str__num__t", {r.handle, text_word("nothing"), num_word(2.5f)}),
              r.handle == guard.handle ? 2.0f : 2.5f)
        << "without a list the default comes back as given";
    // prop is alive in each row, so the 0 in the last row comes from the gone entity asked about
    // and not from a bad default.
    EXPECT_EQ(call("slf__entity__get_optional_ai_param_entity__str__entity__t", {r.handle, text_word("e"), prop.handle}).at(0),
              r.optional_entity_is_default != 0.0f ? prop.handle : 0u);
    // The module form answers 0.0 in each row: the guard's module has no such name, the others
    // have no module, and a gone entity gets no -1.0 here.
    EXPECT_EQ(num("slf__entity__get_inode_param_float__str__str__t", {r.handle, text_word("ai_basic_inode"), text_word("x")}),
              0.0f);
  }

  // An unknown kind must not fall back to the core's own list: the write of 1 is dropped and the
  // core keeps its 42.5.
  const uint32_t not_a_kind = text_word("no_such_module");
  call("slf__entity__set_inode_param_float__str__str__num__t", {guard.handle, not_a_kind, text_word("sight_range"), num_word(1)});
  EXPECT_EQ(guard.core->params.get_float_plain(h("sight_range")), 42.5f);
  // Without a module the offered default of 6 is the answer, although the core has a value under
  // that name.
  EXPECT_EQ(num("slf__entity__get_optional_inode_param_float__str__str__num__t",
                {guard.handle, not_a_kind, text_word("sight_range"), num_word(6)}),
            6.0f);
  // A different path from the unknown kind: the name is a real kind, but the core has no such
  // module to look in.
  EXPECT_EQ(num("slf__entity__get_inode_param_float__str__str__t",
                {guard.handle, text_word("swift_surface_layer"), text_word("sight_range")}),
            0.0f)
      << "a kind the core has no module of";
}

// A vehicle's parameters are its traffic record's, never an ai_core's.
TEST_F(AiParamNatives, AVehicleUsesItsTrafficRecord) {
  vehicle* car = load_car();
  ASSERT_NE(car, nullptr);
  // The car is a live entity whose brain is still missing, so the read gives 0.0 and not the -1.0
  // of a gone one.
  EXPECT_EQ(num("slf__entity__get_ai_param_float__str__t", {car->handle, text_word("aggression")}), 0.0f)
      << "no brain yet: no list";
  vehicle_ai* brain = vehicle_ai_attach(car);
  // Nothing has been written yet, so the 10.0 is a value the record already holds once the brain
  // is attached.
  EXPECT_EQ(num("slf__entity__get_ai_param_float__str__t", {car->handle, text_word("chase_distance")}), 10.0f);
  call("slf__entity__set_ai_param_float__str__num__t", {car->handle, text_word("aggression"), num_word(0.75f)});
  // Read from the record itself, to show where the write landed.
  EXPECT_EQ(brain->record->params.get_float_plain(h("aggression")), 0.75f);
  call("slf__entity__set_ai_param_vector3d__str__vector3d__t", {car->handle, text_word("spot"), num_word(1), num_word(0), num_word(0)});
  // Starts at zero, so an x of 1 can come only from the stored vector.
  vector3d spot{0, 0, 0};
  brain->record->params.get_vector3d_plain(&spot, h("spot"));
  EXPECT_EQ(spot.x, 1.0f);
  // brain must not be used after this. The car loses it before the fixture takes the world down.
  vehicle_ai_detach(car);
}

// A float-variance read is one draw in base ± variance; draws differ.
TEST_F(AiParamNatives, FloatVarianceReadsDraw) {
  ai_test::ai_actor guard("guard");
  guard.core->owner = &guard;
  guard.core->add_inode(new ai_basic_inode());
  // A fixed seed makes anything drawn from the C library's generator repeat from run to run.
  std::srand(5);
  // The same name gets 10 ± 2 on the core and -4 ± 1 on the module. The ranges 8 to 12 and -5 to
  // -3 do not meet, so a read from the wrong list cannot pass.
  call("slf__entity__set_ai_param_float_variance__str__num__num__t", {guard.handle, text_word("wait"), num_word(10), num_word(2)});
  call("slf__entity__set_inode_param_float_variance__str__str__num__num__t",
       {guard.handle, text_word("ai_basic_inode"), text_word("wait"), num_word(-4), num_word(1)});
  // Sets keep distinct values, so a size above one proves that the reads were not all the same.
  std::set<float> core_draws, module_draws, default_draws;
  for (int i = 0; i < 20; ++i) {
    const float c = num("slf__entity__get_ai_param_float_variance__str__t", {guard.handle, text_word("wait")});
    const float m = num("slf__entity__get_inode_param_float_variance__str__str__t",
                        {guard.handle, text_word("ai_basic_inode"), text_word("wait")});
    // The name is absent though the list exists, so the draw comes from the default pair: 100 ± 1,
    // from 99 to 101.
    const float d = num("slf__entity__get_optional_ai_param_float_variance__str__num__num__t",
                        {guard.handle, text_word("absent"), num_word(100), num_word(1)});
    EXPECT_GE(c, 8.0f);
    EXPECT_LE(c, 12.0f);
    EXPECT_GE(m, -5.0f);
    EXPECT_LE(m, -3.0f);
    EXPECT_GE(d, 99.0f);
    EXPECT_LE(d, 101.0f);
    core_draws.insert(c);
    module_draws.insert(m);
    default_draws.insert(d);
  }
  // One repeated value among the twenty draws is no failure; twenty equal ones are.
  EXPECT_GT(core_draws.size(), 1u);
  EXPECT_GT(module_draws.size(), 1u);
  EXPECT_GT(default_draws.size(), 1u);
}

// Every native over a gone entity: its arguments taken, its default given.
const char* const gone_rows = R"(
entity__get_ai_param_float__str | dead str x | empty | num -1 | - | 1
entity__get_ai_param_float_variance__str | dead str x | empty | num -1 | - | 1
entity__get_ai_param_int__str | dead str x | empty | num -1 | - | 1
entity__get_ai_param_entity__str | dead str x | empty | null | - | 1
entity__get_ai_param_str__str | dead str x | empty | any1 | - | 1
entity__get_ai_param_hash__str | dead str x | empty | word 0 | - | 1
entity__get_ai_param_vector3d__str | dead str x | empty | vec 0 0 0 | - | 1
entity__get_inode_param_float__str__str | dead str carry str x | empty | num 0 | - | 1
entity__get_inode_param_float_variance__str__str | dead str carry str x | empty | num 0 | - | 1
entity__get_inode_param_int__str__str | dead str carry str x | empty | num 0 | - | 1
entity__get_inode_param_entity__str__str | dead str carry str x | empty | null | - | 1
entity__get_inode_param_str__str__str | dead str carry str x | empty | any1 | - | 1
entity__get_inode_param_hash__str__str | dead str carry str x | empty | word 0 | - | 1
entity__get_inode_param_string_hash__str__str | actor0 str carry str x | one_actor | word 0 | - | 1
entity__get_inode_param_vector3d__str__str | dead str carry str x | empty | vec 0 0 0 | - | 1
entity__get_optional_ai_param_float__str__num | dead str x num 3 | empty | num 3 | - | 1
entity__get_optional_ai_param_int__str__num | dead str x num 3.5 | empty | num 3.5 | - | 1
entity__get_optional_ai_param_str__str__str | dead str x str d | empty | any1 | - | 1
entity__get_optional_ai_param_hash__str__str | dead str x str d | empty | any1 | - | 1
entity__get_optional_ai_param_vector3d__str__vector3d | dead str x vec 1 2 3 | empty | vec 1 2 3 | - | 1
entity__get_optional_ai_param_entity__str__entity | dead str x actor0 | one_actor | null | - | 1
entity__get_optional_ai_param_entity__str__entity | actor0 str x actor0 | one_actor | actor0 | - | 1
entity__get_optional_ai_param_float_variance__str__num__num | dead str x num 4 num 0 | empty | num 4 | - | 1
entity__get_optional_inode_param_float__str__str__num | dead str carry str x num 2 | empty | num 2 | - | 1
entity__get_optional_inode_param_int__str__str__num | actor0 str carry str x num 2.5 | one_actor | num 2.5 | - | 1
entity__get_optional_inode_param_entity__str__str__entity | dead str carry str x actor0 | one_actor | actor0 | - | 1
entity__get_optional_inode_param_str__str__str__str | dead str carry str x str d | empty | any1 | - | 1
entity__get_optional_inode_param_hash__str__str__str | dead str carry str x str d | empty | any1 | - | 1
entity__get_optional_inode_param_string_hash__str__str__uint | dead str carry str x word 77 | empty | word 77 | - | 1
entity__get_optional_inode_param_vector3d__str__str__vector3d | dead str carry str x vec 1 2 3 | empty | vec 1 2 3 | - | 1
entity__set_ai_param_float__str__num | dead str x num 1 | empty | none | - | 1
entity__set_ai_param_float_variance__str__num__num | dead str x num 1 num 1 | empty | none | - | 1
entity__set_ai_param_int__str__num | actor0 str x num 1 | one_actor | none | - | 1
entity__set_ai_param_str__str__str | dead str x str y | empty | none | - | 1
entity__set_ai_param_hash__str__str | dead str x str y | empty | none | - | 1
entity__set_ai_param_hash__str__uint | dead str x word 5 | empty | none | - | 1
entity__set_ai_param_vector3d__str__vector3d | dead str x vec 1 2 3 | empty | none | - | 1
entity__set_ai_param_entity__str__entity | dead str x actor0 | one_actor | none | - | 1
entity__set_inode_param_float__str__str__num | dead str carry str x num 1 | empty | none | - | 1
entity__set_inode_param_float_variance__str__str__num__num | dead str carry str x num 1 num 1 | empty | none | - | 1
entity__set_inode_param_int__str__str__num | actor0 str carry str x num 1 | one_actor | none | - | 1
entity__set_inode_param_entity__str__str__entity | dead str carry str x actor0 | one_actor | none | - | 1
entity__set_inode_param_str__str__str__str | dead str carry str x str y | empty | none | - | 1
entity__set_inode_param_hash__str__str__str | dead str carry str x str y | empty | none | - | 1
entity__set_inode_param_hash__str__str__uint | dead str carry str x word 5 | empty | none | - | 1
entity__set_inode_param_vector3d__str__str__vector3d | dead str carry str x vec 1 2 3 | empty | none | - | 1
)";

// The rows leave out the slf__ prefix and the __t ending of the listed names. Number reads of a
// dead handle expect -1 in the ai_param form and 0 in the inode_param form, and setters expect no
// result. Offered actor0 as the default for a dead handle, the ai_param entity read answers null
// while the inode_param one answers actor0. Rows on a live actor0 cover an entity that has no AI.
TEST(AiParamNativeRows, OverAGoneEntityEachNativeTakesItsArguments) {
  native_case_run_table(gone_rows, ai_param_natives());
}

}  // namespace
