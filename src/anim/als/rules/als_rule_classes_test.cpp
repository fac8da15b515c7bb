// Every rule class as a table of (record, values -> answer), each rule read
// from the bytes the rule writer lays down.
#include "anim/als/rules/als_rule_classes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "anim/als/als_variable_names.h"
#include "anim/als/computed/als_computed_sources.h"
#include "anim/als/frame/als_frame_services.h"
#include "anim/als/rules/als_rule_sources.h"
#include "anim/als/machine/als_state_machine.h"
#include "anim/als/animation_logic_system.h"
#include "anim/jobs/animation_runtime_services.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"
#include "fixtures/anim_data/als_rule_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_info.h"
#include "resources/params/param_list.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "anim/als/definition/als_definition_handler.h"
#include "anim/als/meta/als_meta_anim.h"
#include "fixtures/anim_data/als_writer.h"
#include "crt/crt.h"

namespace {

using namespace als;

// Shortens the tables below. They expect a stored text "Run" to match `H("run")`, so letter case
// must not matter on the way from a text to its hash.
uint32_t H(const char* text) { return compute_string_hash(text); }

// A machine whose current state's parameters are a small fixed table.
class param_machine : public base_state_machine {
 public:
  // One row of the table. `kind` decides which getter serves it: 0 for a float, 1 for an int, 2
  // for a hash, 3 for a vector, 5 for a string. Floats and ints share `number`; the members that
  // do not fit the kind are filled with zeros or null.
  struct param {
    uint32_t name;
    uint32_t kind;
    float number;
    vector3d vector;
    uint32_t hash;
    const char* text;
  };
  std::vector<param> params;

  // Searches from the front, so the first of two equal names would win. The pointer leads into
  // `params` and is good only until that vector changes.
  const param* find(uint32_t name) const {
    for (const param& p : params)
      if (p.name == name) return &p;
    return nullptr;
  }
  bool has_param(uint32_t name) const override { return find(name) != nullptr; }
  // Answers 13 for a name that is not in the table, a code that none of the getters below accepts,
  // so an absent parameter ends in the caller's fallback.
  uint32_t get_param_kind(uint32_t name) const override {
    const param* p = find(name);
    return p ? p->kind : 13;
  }
  // Serves an exact kind match and converts nothing. "count" is stored as kind 1, so this getter
  // answers its fallback for it; the rule that reads it as 3.0 has to look at the kind and ask the
  // int getter. `found` may be null.
  float get_float_param_or_default(uint32_t name, float fallback, bool* found) const override {
    const param* p = find(name);
    bool ok = p && p->kind == 0;
    if (found) *found = ok;
    return ok ? p->number : fallback;
  }
  // The cast cuts off any fraction; the table's only int is 3.0, which becomes 3.
  int32_t get_int_param_or_default(uint32_t name, int32_t fallback, bool* found) const override {
    const param* p = find(name);
    bool ok = p && p->kind == 1;
    if (found) *found = ok;
    return ok ? static_cast<int32_t>(p->number) : fallback;
  }
  // Writes the result through `out`, which must not be null, and returns the same pointer. On a
  // miss the fallback is written, so `out` is filled either way.
  uint32_t* get_hash_param_or_default(uint32_t* out, uint32_t name, uint32_t fallback, bool* found) const override {
    const param* p = find(name);
    bool ok = p && p->kind == 2;
    if (found) *found = ok;
    *out = ok ? p->hash : fallback;
    return out;
  }
  // The text comes back as it was stored, not hashed; turning "Run" into a hash is left to the
  // caller.
  const char* get_string_param_or_default(uint32_t name, const char* fallback, bool* found) const override {
    const param* p = find(name);
    bool ok = p && p->kind == 5;
    if (found) *found = ok;
    return ok ? p->text : fallback;
  }
  // Same contract as the hash getter: `out` is filled with the vector or the fallback, and `found`
  // tells which.
  vector3d* get_vector_param_or_default(vector3d* out, uint32_t name, const vector3d& fallback,
                                        bool* found) const override {
    const param* p = find(name);
    bool ok = p && p->kind == 3;
    if (found) *found = ok;
    *out = ok ? p->vector : fallback;
    return out;
  }
};

// What the interface and upgrade entry points answer in these tests.
constexpr uint32_t damage_type = 0x1111;
// Knows one interface and one name. On any other pair it answers false and leaves `out` alone,
// which is how the table gets its case of an interface value that reads 0.
bool fake_interface_number(actor*, uint32_t type, uint32_t name, float* out) {
  if (type != damage_type || name != compute_string_hash("health")) return false;
  *out = 50.0f;
  return true;
}
// The vector (3, 0, 4) has length 5 and squared length 25, and its normalized z is 0.8, the
// numbers used by the interface component rows.
bool fake_interface_vector(actor*, uint32_t type, uint32_t name, vector3d* out) {
  if (type != damage_type || name != compute_string_hash("push")) return false;
  *out = vector3d(3, 0, 4);
  return true;
}
// Hands out the text's hash directly, so the interface rules compare hashes without seeing the
// string.
bool fake_interface_text(actor*, uint32_t type, uint32_t name, uint32_t* out) {
  if (type != damage_type || name != compute_string_hash("mode")) return false;
  *out = compute_string_hash("run");
  return true;
}
// A purchased upgrade counts as 1 and any other name as 0 when an upgrade rule compares it with a
// number.
bool fake_upgrade(uint32_t name) { return name == compute_string_hash("double_jump"); }

// Whether the logic system's cache holds computed number `id` this frame.
bool computed_this_frame(animation_logic_system& system, uint32_t id) {
  // `id` must be a computed number's id, at or above `als_first_computed_float`, since the flags
  // are indexed from that id on. Reading the flag does not compute the value, so the check leaves
  // the cache as it found it.
  return system.get_cache()->float_set[id - als_first_computed_float] != 0;
}

// Sets up an owner, a logic system and a `param_machine` with known values, then lets a test go
// from a rule's description to its answer: `load` writes and unmashes the record, `holds`
// evaluates it against this system and machine.
class RuleEvaluate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The rule classes are bound before the general registration; the definition test further down
    // keeps the same order.
    bind_rule_mash_classes();
    register_mash_classes();
    // No computed value is held at the start, so the first rule that reads the distance or the
    // forward vector computes it from the owner and destination set below.
    als_variable_cache_clear(system.get_cache());
    // The owner stands at the origin facing (0.6, 0, 0.8); the destination
    // lies 7 ahead of it.
    matrix4x4 po;
    // The facing has length 1 (0.36 + 0.64), so the forward vector comes out as the same numbers
    // and its normalized x is 0.6 too.
    po.set_from_facing_up(vector3d(0.6f, 0, 0.8f), vector3d(0, 1, 0), vector3d(0, 0, 0));
    owner->set_rel_po(po);
    // A borrowed pointer: the fixture keeps owning the actor.
    system.owner = owner.get();
    machine.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(0, 0, 7));
    machine.set_float_variable(3, 0.5f);
    // NaN shows which comparisons fail on an unordered value and which do not.
    machine.set_float_variable(4, std::nanf(""));
    machine.set_float_variable(5, 1.0f);
    machine.set_float_variable(6, 2.0f);
    machine.set_float_variable(7, 1.5f);
    // Chosen for round results: length 5, squared length 25, normalized (0.6, 0, 0.8). The next
    // vector has a negative y, so selectors that drop the sign can be told from those that keep
    // it.
    machine.set_vector_variable(141, vector3d(3, 0, 4));
    machine.set_vector_variable(142, vector3d(3, -4, 0));
    machine.set_hash_variable(156, H("walk"));
    machine.params = {{H("speed"), 0, 2.0f, {}, 0, nullptr},
                      {H("count"), 1, 3.0f, {}, 0, nullptr},
                      {H("dir"), 3, 0, vector3d(3, 0, 4), 0, nullptr},
                      {H("gait"), 2, 0, {}, H("walk"), nullptr},
                      {H("label"), 5, 0, {}, 0, "Run"}};
    // The getters of `param_machine` answer from `params` and never look at the state, so the
    // pointer only has to be something other than null. It must not be followed as a real state.
    machine.current_state = reinterpret_cast<state*>(&state_storage);
  }
  void TearDown() override {
    // Both borrowed pointers are dropped before the members are destroyed, so the destructors of
    // the machine and the system do not meet the placeholder state or the actor.
    machine.current_state = nullptr;
    system.owner = nullptr;
  }

  // The rule the writer lays down for the desc, loaded.
  transition_rule_base* load(const als_rule_desc& desc) {
    mash_writer w(false);
    als_write_rule_list(w, {desc});
    // The buffer moves into the fixture before anything points into it. The rule lives in these
    // bytes, so it stays usable after `load` returns; holding each buffer by pointer keeps its
    // address fixed while the vector grows.
    buffers.push_back(std::make_unique<fixture_buffer>(w.m.bytes));
    mash_info info(2, buffers.back()->data(), buffers.back()->size(), false);
    // The count is given in advance and must equal the number of rules written, here the single
    // desc.
    rule_list list{nullptr, 1};
    // `EXPECT` and not `ASSERT`, because a fatal assertion cannot return from a function that
    // yields a value.
    EXPECT_TRUE(unmash_rule_list(list, info, nullptr, 0));
    return list.count ? list.rules[0] : nullptr;
  }

  bool holds(const als_rule_desc& desc) {
    // When unmashing fails, `load` has already recorded the failure; the null check merely keeps
    // the test from evaluating a rule that is not there.
    transition_rule_base* rule = load(desc);
    if (!rule) return false;
    rule_context context{&system, &machine, 0};
    return rule->evaluate(context);
  }

  std::unique_ptr<actor> owner = std::make_unique<actor>(string_hash("walker"), 0);
  uint32_t state_storage = 0;
  animation_logic_system system;
  param_machine machine;
  std::vector<std::unique_ptr<fixture_buffer>> buffers;
  // Starts from the services now in force and replaces three entries, so the others keep their
  // present behaviour.
  static als_owner_services interface_fakes() {
    als_owner_services s = als_owner();
    s.interface_number = fake_interface_number;
    s.interface_vector = fake_interface_vector;
    s.interface_text_hash = fake_interface_text;
    return s;
  }
  static als_owner_services upgrade_fakes() {
    als_owner_services s = als_owner();
    s.upgrade_purchased = fake_upgrade;
    return s;
  }
  // Members initialise in the order of declaration, and the next line relies on it:
  // `upgrade_fakes()` copies the services after these fakes are in place. If both copies were
  // taken beforehand, the second installation would put back the real interface entries.
  scoped_install<als_owner_services> interfaces{als_owner, interface_fakes()};
  scoped_install<als_owner_services> upgrades{als_owner, upgrade_fakes()};
};

struct rule_case {
  // Begins with the kind's number and is shown with a failing row.
  const char* what;
  als_rule_desc desc;
  bool holds;
};


// One row or more for every rule kind. Sources that are absent are covered through their zero:
// without an AI, 0 lies outside 0.5 to 1, so the inverse rule 42 holds, while the zero vector's
// length is not within 1 to 2, so 43 does not. Rule 53 also needs the normalized x of a zero
// vector to be a number, since NaN would fail its range.
TEST_F(RuleEvaluate, EveryConcreteClassAsATable) {
  // The hash of "walker" is the expected entity id, because the fixture creates the owner under
  // that name.
  const uint32_t walk = H("walk"), run = H("run"), walker = H("walker");
  const uint32_t no_such = H("no_such");
  // These three ids are computed from the owner, while the small numbers are variables stored by
  // `SetUp`. The same rule classes have to read both sorts.
  const uint32_t distance = als_var::COMPUTED_DISTANCE, forward = als_var::CURRENT_FORWARD_VECTOR,
                 entity = als_var::ENTITY_ID;
  // Variables: 3 = 0.5, 4 = NaN, 5 = 1, 6 = 2, 7 = 1.5, 141 = (3, 0, 4),
  // 142 = (3, -4, 0), 156 = "walk"; computed from the owner: the distance
  // to the destination 7, the forward vector (0.6, 0, 0.8), the entity id
  // "walker". State: speed 2.0 (float), count 3 (int), dir (3, 0, 4),
  // gait "walk" (hash), label "Run" (string).
  const std::vector<rule_case> cases = {
      {"0 equal", {0, {3u, 0.5f}}, true},
      {"0 equal, a float apart", {0, {3u, 0.5000001f}}, false},
      {"0 equal, NaN", {0, {4u, 0.0f}}, false},
      {"0 equal, computed", {0, {distance, 7.0f}}, true},
      {"0 equal, unset reads 0", {0, {9u, 0.0f}}, true},
      {"1 component equal", {1, {141u, 5.0f, 6u}}, true},
      {"1 component equal, computed vector", {1, {forward, 0.6f, 3u}}, true},
      {"2 not equal", {2, {3u, 0.25f}}, true},
      {"2 not equal, NaN", {2, {4u, 0.0f}}, true},
      {"2 not equal, same", {2, {3u, 0.5f}}, false},
      {"3 component not equal", {3, {141u, 25.0f, 7u}}, false},
      {"4 greater", {4, {6u, 1.0f}}, true},
      {"4 greater, equal", {4, {6u, 2.0f}}, false},
      {"5 component greater", {5, {142u, 3.0f, 10u}}, true},
      {"5 component greater, selector 11 reads 0", {5, {142u, -1.0f, 11u}}, true},
      {"6 less", {6, {5u, 2.0f}}, true},
      {"6 less, NaN", {6, {4u, 2.0f}}, false},
      {"7 component less", {7, {141u, 5.0f, 8u}}, false},
      {"8 greater or equal", {8, {6u, 2.0f}}, true},
      {"9 component greater or equal", {9, {142u, 9.0f, 9u}}, true},
      {"10 less or equal", {10, {6u, 2.0f}}, true},
      {"10 less or equal, NaN", {10, {4u, 2.0f}}, false},
      {"11 component less or equal", {11, {141u, 0.0f, 1u}}, true},
      {"12 param compare >", {12, {6u, 5u, 2u}}, true},
      {"12 param compare, op 6", {12, {6u, 5u, 6u}}, false},
      {"12 param compare, op 6 on equal values", {12, {5u, 5u, 6u}}, false},
      {"12 param compare, computed", {12, {distance, 6u, 2u}}, true},
      {"13 component param compare ==", {13, {141u, 6u, 0u, 7u}}, false},
      {"13 component param compare, x 3 > 2", {13, {141u, 6u, 2u, 0u}}, true},
      {"14 vector param compare, 2 < length 5", {14, {6u, 141u, 3u, 6u}}, true},
      {"15 vector component vector compare, 141.x == 142.x", {15, {141u, 142u, 0u, 0u, 0u}}, true},
      {"15 vector component vector compare, 141.z > 142.y_length", {15, {141u, 142u, 2u, 10u, 2u}}, false},
      {"16 hash equal", {16, {156u, walk}}, true},
      {"16 hash equal, computed", {16, {entity, walker}}, true},
      {"16 hash equal, other", {16, {156u, run}}, false},
      {"17 hash not equal", {17, {156u, run}}, true},
      {"18 hash param equal", {18, {156u, 157u}}, false},
      {"18 hash param equal, unset both 0", {18, {157u, 158u}}, true},
      {"19 hash param not equal", {19, {156u, entity}}, true},
      {"20 bounded, on low", {20, {5u, 1.0f, 2.0f}}, true},
      {"20 bounded, on high", {20, {6u, 1.0f, 2.0f}}, true},
      {"20 bounded, inside", {20, {7u, 1.0f, 2.0f}}, true},
      {"20 bounded, below", {20, {3u, 1.0f, 2.0f}}, false},
      {"20 bounded, NaN", {20, {4u, 1.0f, 2.0f}}, false},
      {"21 inverse bounded, on low", {21, {5u, 1.0f, 2.0f}}, true},
      {"21 inverse bounded, on high", {21, {6u, 1.0f, 2.0f}}, true},
      {"21 inverse bounded, inside", {21, {7u, 1.0f, 2.0f}}, false},
      {"21 inverse bounded, below", {21, {3u, 1.0f, 2.0f}}, true},
      {"21 inverse bounded, NaN", {21, {4u, 1.0f, 2.0f}}, false},
      {"22 component bounded", {22, {141u, 4.0f, 6.0f, 6u}}, true},
      {"23 component inverse bounded", {23, {141u, 4.0f, 6.0f, 6u}}, false},
      {"24 upgrade compare, purchased", {24, {H("double_jump"), 1.0f, 0u}}, true},
      {"24 upgrade compare, unknown reads 0", {24, {no_such, 0.0f, 0u}}, true},
      {"24 upgrade compare, unknown is not 1", {24, {no_such, 1.0f, 0u}}, false},
      {"25 upgrade bounded", {25, {H("double_jump"), 0.5f, 1.0f}}, true},
      {"26 upgrade inverse bounded", {26, {no_such, 0.5f, 1.0f}}, true},
      {"27 state compare, float", {27, {H("speed"), 2.0f, 0u}}, true},
      {"27 state compare, int converted", {27, {H("count"), 2.5f, 2u}}, true},
      {"27 state compare, hash reads 0", {27, {H("gait"), 0.0f, 0u}}, true},
      {"27 state compare, absent reads 0", {27, {no_such, 0.0f, 0u}}, true},
      {"28 state component compare", {28, {H("dir"), 5.0f, 0u, 6u}}, true},
      {"28 state component compare, not a vector", {28, {H("speed"), 0.0f, 0u, 0u}}, true},
      {"29 state hash equal", {29, {H("gait"), walk}}, true},
      {"29 state hash equal, a string's text hash", {29, {H("label"), run}}, true},
      {"27 state compare, a string reads 0", {27, {H("label"), 0.0f, 0u}}, true},
      {"30 state hash not equal", {30, {H("gait"), walk}}, false},
      {"30 state hash not equal, absent", {30, {no_such, walk}}, true},
      {"31 state bounded", {31, {H("count"), 3.0f, 4.0f}}, true},
      {"32 state inverse bounded", {32, {H("count"), 3.0f, 4.0f}}, true},
      {"33 state component bounded", {33, {H("dir"), 0.5f, 0.7f, 3u}}, true},
      {"34 state component inverse bounded", {34, {H("dir"), 0.5f, 0.7f, 3u}}, false},
      {"35 state number param compare", {35, {H("speed"), 6u, 0u}}, true},
      {"35 state number param compare, left is the parameter", {35, {H("speed"), 5u, 2u}}, true},
      {"36 state number param component compare", {36, {H("speed"), 141u, 3u, 6u}}, true},
      {"37 AI compare, no AI reads 0", {37, {H("speed"), 0.0f, 0u}}, true},
      {"38 AI component compare, no AI", {38, {H("dir"), 0.0f, 0u, 6u}}, true},
      {"39 AI hash equal 0, no AI", {39, {H("gait"), 0u}}, true},
      {"40 AI hash not equal, no AI", {40, {H("gait"), walk}}, true},
      {"41 AI bounded, no AI", {41, {H("speed"), 0.0f, 1.0f}}, true},
      {"42 AI inverse bounded, no AI", {42, {H("speed"), 0.5f, 1.0f}}, true},
      {"43 AI component bounded, no AI", {43, {H("dir"), 1.0f, 2.0f, 6u}}, false},
      {"44 AI component inverse bounded, no AI", {44, {H("dir"), 1.0f, 2.0f, 6u}}, true},
      {"45 AI number param compare, no AI", {45, {H("speed"), 5u, 3u}}, true},
      {"46 AI number param component compare, no AI", {46, {H("speed"), 141u, 3u, 6u}}, true},
      {"47 target AI compare, no target", {47, {H("speed"), 0.0f, 0u}}, true},
      {"48 target AI component compare", {48, {H("dir"), 0.0f, 1u, 6u}}, false},
      {"49 target AI hash equal", {49, {H("gait"), walk}}, false},
      {"50 target AI hash not equal", {50, {H("gait"), walk}}, true},
      {"51 target AI bounded", {51, {H("x"), -1.0f, 1.0f}}, true},
      {"52 target AI inverse bounded", {52, {H("x"), -1.0f, 1.0f}}, false},
      {"53 target AI component bounded", {53, {H("x"), -1.0f, 1.0f, 3u}}, true},
      {"54 target AI component inverse bounded", {54, {H("x"), -1.0f, 1.0f, 3u}}, false},
      {"55 target AI number param compare", {55, {H("x"), 3u, 3u}}, true},
      {"56 target AI number param component compare", {56, {H("x"), 141u, 0u, 1u}}, true},
      {"57 inode compare, no inode", {57, {H("speed"), 36u, 0.0f, 0u}}, true},
      {"58 inode component compare", {58, {H("dir"), 36u, 0.0f, 0u, 6u}}, true},
      {"59 inode hash equal", {59, {H("gait"), 36u, 0u}}, true},
      {"60 inode hash not equal", {60, {H("gait"), 36u, 0u}}, false},
      {"61 inode bounded", {61, {H("speed"), 0.0f, 1.0f, 36u}}, true},
      {"62 inode inverse bounded", {62, {H("speed"), 0.5f, 1.0f, 36u}}, true},
      {"63 inode component bounded", {63, {H("dir"), 0.5f, 1.0f, 36u, 6u}}, false},
      {"64 inode component inverse bounded", {64, {H("dir"), 0.5f, 1.0f, 36u, 6u}}, true},
      {"65 inode number param compare", {65, {H("speed"), 36u, 3u, 3u}}, true},
      {"66 inode number param component compare", {66, {H("speed"), 36u, 141u, 3u, 6u}}, true},
      {"67 interface compare", {67, {H("health"), damage_type, 50.0f, 0u}}, true},
      {"67 interface compare, other interface reads 0", {67, {H("health"), 0x2222u, 0.0f, 0u}}, true},
      {"68 interface component compare", {68, {H("push"), damage_type, 25.0f, 0u, 7u}}, true},
      {"69 interface hash equal", {69, {H("mode"), damage_type, run}}, true},
      {"70 interface hash not equal", {70, {H("mode"), damage_type, run}}, false},
      {"70 interface hash not equal, missing value", {70, {H("nothing"), damage_type, run}}, true},
      {"71 interface bounded (class after the bounds)", {71, {H("health"), 40.0f, 60.0f, damage_type}}, true},
      {"72 interface inverse bounded", {72, {H("health"), 40.0f, 60.0f, damage_type}}, false},
      {"73 interface component bounded", {73, {H("push"), 0.7f, 0.9f, damage_type, 5u}}, true},
      {"74 interface component inverse bounded", {74, {H("push"), 0.7f, 0.9f, damage_type, 5u}}, false},
      {"75 interface number param compare, 50 > 2", {75, {H("health"), damage_type, 6u, 2u}}, true},
      {"76 interface number param component compare, 50 > 5", {76, {H("health"), damage_type, 141u, 2u, 6u}},
       true},
  };
  // Indexed by the kind number of the desc, so each kind in the table must lie below
  // `rule_kind_count`.
  bool seen[rule_kind_count] = {};
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row loads a fresh rule, but the system and its cache are shared. The distance of 7 may
    // thus be computed by one row and reused by later ones, which is fine as long as no row
    // changes a variable.
    EXPECT_EQ(holds(c.desc), c.holds);
    seen[c.desc.kind] = true;
  }
  // Makes the table complete by force: a newly added kind without a row fails here, with its
  // number in the message.
  for (uint32_t kind = 0; kind < rule_kind_count; ++kind) EXPECT_TRUE(seen[kind]) << kind;
}

}  // namespace

namespace {

// The service entries are plain functions without a context argument, so the lists reach them
// through these globals. Null means there is no such AI, target or inode.
param_list* ai_list = nullptr;
param_list* target_list = nullptr;
param_list* inode_list = nullptr;
const param_list* fake_ai(actor*) { return ai_list; }
const param_list* fake_target(actor*) { return target_list; }
// Answers for kind 36 alone. With any other kind the rule gets no list and its value reads 0, as
// the row with kind 30 expects.
const param_list* fake_inode(actor*, uint32_t kind) { return kind == 36 ? inode_list : nullptr; }

// Repeats the kinds for the AI, target and inode sources with parameter lists present, where the
// large table shows them only without.
TEST_F(RuleEvaluate, AiTargetAndInodeRulesReadTheirParameterLists) {
  param_list ai, target, inode;
  ai.set_float(H("speed"), 2.0f);
  ai.set_int(H("count"), 3);
  ai.set_hash(H("gait"), H("walk"));
  ai.set_string(H("label"), "Run");
  ai.set_vector3d(H("dir"), vector3d(3, 0, 4));
  // The same name as in the AI's list with another value, 8 and not 2, so a rule that read the
  // wrong list would be noticed.
  target.set_float(H("speed"), 8.0f);
  inode.set_float(H("alert"), 0.75f);
  // A negative y alone: selector 10 has to give 2, without the sign.
  inode.set_vector3d(H("dir"), vector3d(0, -2, 0));
  ai_list = &ai;
  target_list = &target;
  inode_list = &inode;
  // A copy with three entries replaced, installed for the rest of this test only.
  als_ai_source_services s = als_ai_source();
  s.ai_params = fake_ai;
  s.target_ai_params = fake_target;
  s.inode_params = fake_inode;
  scoped_install<als_ai_source_services> installed{als_ai_source, s};

  const uint32_t walk = H("walk"), run = H("run");
  // Values of a kind that does not fit read as 0: the hash "gait" as a number, and the int "count"
  // as a hash. An int does convert to a number, and a string counts as its text's hash. In rule 65
  // the inode's 0.75 is the left side and is compared with variable 3, which is 0.5.
  const std::vector<rule_case> cases = {
      {"37 AI float", {37, {H("speed"), 2.0f, 0u}}, true},
      {"37 AI int converted", {37, {H("count"), 3.0f, 0u}}, true},
      {"37 AI hash read as a number is 0", {37, {H("gait"), 0.0f, 0u}}, true},
      {"38 AI vector component", {38, {H("dir"), 0.8f, 0u, 5u}}, true},
      {"39 AI hash equal", {39, {H("gait"), walk}}, true},
      {"39 AI string read as its text's hash", {39, {H("label"), run}}, true},
      {"39 AI hash 0 against an int parameter", {39, {H("count"), 0u}}, true},
      {"39 AI hash 0 against an absent parameter", {39, {H("none"), 0u}}, true},
      {"40 AI hash not equal", {40, {H("gait"), walk}}, false},
      {"41 AI bounded", {41, {H("speed"), 2.0f, 3.0f}}, true},
      {"45 AI number param compare, 2 == V(6)", {45, {H("speed"), 6u, 0u}}, true},
      {"47 target AI", {47, {H("speed"), 8.0f, 0u}}, true},
      {"51 target AI bounded", {51, {H("speed"), 0.0f, 1.0f}}, false},
      {"55 target AI number param compare, 8 > V(6)", {55, {H("speed"), 6u, 2u}}, true},
      {"57 inode", {57, {H("alert"), 36u, 0.75f, 0u}}, true},
      {"57 inode of another kind reads 0", {57, {H("alert"), 30u, 0.0f, 0u}}, true},
      {"58 inode component", {58, {H("dir"), 36u, 2.0f, 0u, 10u}}, true},
      {"61 inode bounded (kind after the bounds)", {61, {H("alert"), 0.5f, 1.0f, 36u}}, true},
      {"65 inode number param compare, 0.75 > V(3)", {65, {H("alert"), 36u, 3u, 2u}}, true},
  };
  for (const rule_case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(holds(c.desc), c.holds);
  }
  // The lists are locals of this test, so the globals must not keep pointing at them for the next
  // one.
  ai_list = target_list = inode_list = nullptr;
}

// Follows one list through evaluation: the rules run in order, the first false one ends the run,
// and a computed value is kept until the cache is cleared.
TEST_F(RuleEvaluate, AListStopsAtItsFirstFalseRuleAndSharesOneComputedValue) {
  // Two rules over the computed distance (0.25), then a false one, then one
  // that would compute the height above the floor.
  const uint32_t distance = als_var::COMPUTED_DISTANCE, height = als_var::HEIGHT_ABOVE_FLOOR;
  // Set before any rule reads the distance, so the first read computes 0.25 and not the fixture's
  // 7.
  machine.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(0, 0, 0.25f));
  mash_writer w(false);
  // With the distance 0.25 the first two rules hold (0.25 > 0 and 0.25 <= 1). The third compares
  // variable 3 = 0.5 with 9 and fails, so the height in the fourth is not asked for.
  als_write_rule_list(w, {{4, {distance, 0.0f}}, {10, {distance, 1.0f}}, {0, {3u, 9.0f}}, {4, {height, 0.0f}}});
  buffers.push_back(std::make_unique<fixture_buffer>(w.m.bytes));
  mash_info info(2, buffers.back()->data(), buffers.back()->size(), false);
  rule_list list{nullptr, 4};
  // Fatal here, because the checks below would otherwise evaluate rules that were not loaded.
  ASSERT_TRUE(unmash_rule_list(list, info, nullptr, 0));
  rule_context context{&system, &machine, 0};
  EXPECT_FALSE(rule_list_all_pass(list, context));
  EXPECT_TRUE(computed_this_frame(system, distance));
  // The flag proves that evaluation stopped; the false result alone would look the same if the
  // height rule had run as well.
  EXPECT_FALSE(computed_this_frame(system, height));  // never reached
  rule_list empty{nullptr, 0};
  // A list without rules sets no condition, so it passes.
  EXPECT_TRUE(rule_list_all_pass(empty, context));
  // The destination moves away, but this frame both rules still read the
  // distance computed first.
  machine.set_vector_variable(als_var::DESIRED_DESTINATION, vector3d(0, 0, 5));
  // Shortens the loaded list to its two distance rules and leaves the failing one out.
  list.count = 2;
  // A fresh distance would be 5 and fail the second rule, so passing shows that the cached 0.25 is
  // still used.
  EXPECT_TRUE(rule_list_all_pass(list, context));
  als_variable_cache_clear(system.get_cache());
  // After the clear the distance is computed anew: 5 > 0 holds, but 5 <= 1 does not.
  EXPECT_FALSE(rule_list_all_pass(list, context));
}

// Shows that a variance parameter is not fixed at its first read: every read takes the next random
// number, so two rules over the same parameter can see different values.
TEST_F(RuleEvaluate, AFloatVarianceParameterDrawsAtEveryRead) {
  param_list ai;
  ai.set_float_variance(H("delay"), float_variance{1.0f, 0.5f});
  ai_list = &ai;
  als_ai_source_services s = als_ai_source();
  s.ai_params = fake_ai;
  scoped_install<als_ai_source_services> installed{als_ai_source, s};
  // A fixed seed makes the pair of draws repeatable for the comparison below.
  srand(7);
  float first = param_list_number(&ai, H("delay"));
  float second = param_list_number(&ai, H("delay"));
  // Differing values rule out a result that was drawn once and then kept.
  EXPECT_NE(first, second);
  // Base 1 and variance 0.5 limit each draw to 0.5 to 1.5.
  for (float v : {first, second}) {
    EXPECT_GE(v, 0.5f);
    EXPECT_LE(v, 1.5f);
  }
  // The same draws as the value's own, in order.
  srand(7);
  // The same base and variance, drawn after the same seed. Equality in this order means that a
  // parameter read uses exactly one draw; an additional `rand` call in between would shift the
  // second value.
  float_variance fv{1.0f, 0.5f};
  EXPECT_EQ(first, fv.random_value());
  EXPECT_EQ(second, fv.random_value());
  ai_list = nullptr;
}

}  // namespace

namespace {

// An ".ALS" image loaded through the resource handler's paths.
struct loaded_definition {
  // Owns the image that `entry` and the unmashed definition point into. The destructor's body runs
  // before the members go, so the definition is released while these bytes still exist.
  fixture_buffer buffer;
  resource_entry entry{};
  animation_logic_system_shared* definition = nullptr;

  explicit loaded_definition(const std::vector<uint8_t>& bytes) : buffer(bytes) {
    entry.name = compute_string_hash("rules_e2e");
    entry.type = als_definition_resource_type;
    entry.size = buffer.size();
    entry.data = buffer.data();
    // The object starts 16 bytes into the image, while `data` and `size` describe all of it.
    entry.object = buffer.data() + 16;
    definition = unmash_resource<animation_logic_system_shared>(&entry);
  }
  ~loaded_definition() {
    // Releases only what was really unmashed; after a failed load `definition` is null and there
    // is nothing to undo.
    if (definition != nullptr) release_resource<animation_logic_system_shared>(&entry);
  }
};

// A state without entries, hence without transitions of its own. Its animation carries the state's
// name, and its category must be one that the definition lists.
als_state_desc plain_state(const char* name, uint32_t flags) {
  als_state_desc s;
  s.name = name;
  s.category = "Loco";
  s.flags = flags;
  s.anim_name = name;
  s.mocomp_class_hash = compute_string_hash("als::use_anim_only");
  return s;
}

// Runs the rules in place: a definition is written, loaded and started, and the machine may leave
// Idle only in a frame where both the set's rules and the transition's rules hold.
TEST(RulesOverADefinition, ALoadedTransitionFiresOnlyWhenItsRulesHold) {
  bind_meta_anim_mash_classes();
  bind_rule_mash_classes();
  bind_als_definition_mash_classes();
  register_mash_classes();

  // Idle goes to Run when V(3) > 0.5 (the set's rules) and the stored hash
  // 156 is "walk" (the transition's own rules).
  als_definition_desc desc;
  // The flag makes this the state in which the machine starts.
  als_state_desc idle = plain_state("Idle", INITIAL_STATE);
  als_entry_desc set;
  // Rules on the set stand before all of its transitions. Kind 4 is a strict comparison, so
  // variable 3 at exactly 0.5 does not pass.
  set.rules = {{4, {3u, 0.5f}}};
  als_transition_desc to_run;
  to_run.rules = {{16, {156u, H("walk")}}};
  // The target is named by hash and has to match a state of the same definition.
  to_run.targets = {{H("Run"), 1.0f}};
  set.transitions = {to_run};
  idle.entries.longs = {set};
  idle.params.present = true;
  // One parameter for each special reading tested below: a variance that is drawn, a string that
  // is hashed and an int that is converted.
  idle.params.values = {als_param_desc::of_variance("delay", 1.0f, 0.5f), als_param_desc::of_string("label", "Run"),
                        als_param_desc::of_int("count", 3)};
  // Run is a plain state without entries, so it has no transition leading back.
  desc.base.states = {idle, plain_state("Run", 0)};
  als_category_desc loco;
  loco.name = "Loco";
  desc.base.categories = {loco};

  // Declared before the system and the machine and therefore destroyed after them, as the machine
  // works on this definition.
  loaded_definition als(als_write_definition(desc));
  ASSERT_NE(als.definition, nullptr);
  ASSERT_NE(als.definition->base, nullptr);

  animation_logic_system system;
  base_state_machine machine(&system);
  system.base = &machine;
  // Puts the machine into the definition's initial state, which the next check and the parameter
  // reads depend on.
  machine.init_started(&system, als.definition->base);
  ASSERT_NE(machine.get_current_state(), nullptr);

  // The state's own parameters: a float variance draws at every read, a
  // string reads as its text's hash, an int as its number.
  srand(11);
  // The same property as in the variance test above, this time through the current state's
  // parameters: two reads, two draws.
  float first = als_state_param_number(&machine, H("delay"));
  float second = als_state_param_number(&machine, H("delay"));
  EXPECT_NE(first, second);
  srand(11);
  float_variance fv{1.0f, 0.5f};
  EXPECT_EQ(first, fv.random_value());
  EXPECT_EQ(second, fv.random_value());
  EXPECT_EQ(als_state_param_hash(&machine, H("label")), H("run"));
  EXPECT_EQ(als_state_param_number(&machine, H("count")), 3.0f);
  // A string has no number, so it reads 0 and not some part of its hash.
  EXPECT_EQ(als_state_param_number(&machine, H("label")), 0.0f);

  struct frame {
    float speed;
    const char* gait;
    const char* state;
  };
  // The rows build on one another, since the machine keeps its state between them. The first three
  // must each leave it in Idle; only then does the last row show that the transition fired because
  // both rules held together.
  const frame frames[] = {
      {0.2f, "walk", "Idle"},  // the set's rule fails
      {0.8f, "run", "Idle"},   // the transition's rule fails
      {0.5f, "walk", "Idle"},  // 0.5 is not above 0.5
      {0.8f, "walk", "Run"},
  };
  for (const frame& f : frames) {
    SCOPED_TRACE(f.state);
    // Both variables are set before the update, so the rules see this row's values and nothing of
    // the previous one.
    machine.set_float_variable(3, f.speed);
    machine.set_hash_variable(156, H(f.gait));
    system.update_machines();
    string_hash name;
    machine.get_state_name(&name);
    EXPECT_EQ(name.value, H(f.state));
  }
  // The machine is a local that goes before the system does, so the system must not keep pointing
  // to it.
  system.base = nullptr;
}

}  // namespace
