/*
 * Pins the hero's accessor surface to a byte layout: each table row plants a value at an offset,
 * or lets a setter write there, and one loop compares the answer, the touched bytes and the plain
 * base class's reply. A fixture builds the hero inside a raw byte buffer, so a test can reach a
 * field by offset as well as by member name. A second loop reruns the rows that use the swing
 * parameter object with that object taken away. The remaining tests cover what a row cannot
 * express: reads with more than three outputs, owner-dependent answers, gating conditions, hand
 * indexing, member addresses, and clears that must leave a neighbour alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "core/math/matrix4x4.h"
#include "entity/model/entity.h"
#include "entity/model/entity_base.h"
#include "hero/player/quellan_dvx_player_interface.h"
#include "hero/player/swing_param_block.h"
#include "hero/player_interface/webs/web_line.h"
#include "physics/collision/queries/line_info.h"

namespace {

using hero = quellan_dvx_player_interface;

// What an accessor answers, as up to three floats (a bool is 1 or 0, a
// handle or integer its value).
struct answer {
  // Unused components stay 0, so a scalar answer compares equal to another only if y and z are 0
  // in both.
  float x, y, z;
};
// Compares exactly, without a tolerance. Getter rows therefore need expected values that the
// accessor reproduces bit for bit, which holds for plain loads and for sums such as 12 + 0.5 * 2 =
// 13. A NaN answer never equals anything, so it fails its row.
bool operator==(const answer& a, const answer& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
// GoogleTest finds this operator through the type's own namespace and prints both triples when a
// comparison fails; without it a failure would show raw bytes.
std::ostream& operator<<(std::ostream& os, const answer& a) {
  return os << "(" << a.x << ", " << a.y << ", " << a.z << ")";
}
// The other scalar helpers build on this one, which is why bool, integer and float answers share
// the x component.
answer F(float v) { return {v, 0.0f, 0.0f}; }
answer B(bool v) { return F(v ? 1.0f : 0.0f); }
// A float holds integers exactly up to 2^24, so the handles and counters in the table, such as
// 0x7778 = 30584, survive the conversion. A planted value above that limit could round and hide a
// difference.
answer I(int64_t v) { return F(static_cast<float>(v)); }
answer V(const vector3d& v) { return {v.x, v.y, v.z}; }
// Equal to F(0), B(false) and I(0) as well as to a zero vector. Setter calls return it only
// because the shared signature needs an answer; the loops do not compare it for them.
constexpr answer none{0.0f, 0.0f, 0.0f};
// A sentinel stored in the base column. The main loop recognises it by comparison and skips the
// base check for that row, so no real accessor answer may equal it.
constexpr answer own_answer{-12345.0f, 0.0f, 0.0f};

// Where a row's field lies: in the interface's image or in the swing
// parameter object, at the byte offset the stored layouts give.
enum where : uint8_t { iface, swing };
// The value unused must stay first and equal to zero: a row that lists fewer than three fields
// gets its remaining slots zero-initialised, and those slots must read as unused instead of as a
// byte at offset 0.
enum field_type : uint8_t { unused, u8, f32, i32, u32, vec };

// One planted or expected value, described by raw position and not by member name, so a member
// that moves in the class makes its row fail.
struct field {
  where at;
  // Counted in bytes from the start of the buffer that the location selects, so the same number
  // means different places: 0x08 in the swing object is unrelated to 0x08 in the interface.
  uint32_t offset;
  field_type type;
  float value;  // a vector holds (value, value + 1, value + 2)
};

// Gives the width used for comparing and for deciding which bytes a setter may touch. An unused
// slot is 0 bytes wide, so it matches trivially and covers nothing.
uint32_t field_bytes(field_type t) { return t == unused ? 0 : t == u8 ? 1 : t == vec ? 12 : 4; }

// The hero's interface built by its prototype constructor over zero bytes
// (so every field the prototype leaves alone reads 0), with a zeroed swing
// parameter object the test owns.
struct hero_fixture {
  // The object lives in this array, so its bytes can be read, planted and snapshotted directly.
  // The explicit alignment is needed because a plain byte array only promises alignment 1.
  alignas(16) uint8_t storage[sizeof(hero)];
  // Sized by the block's own constant and aligned for 4-byte floats; the hero reaches it only
  // through the pointer the constructor sets.
  alignas(4) uint8_t swing_bytes[swing_param_block_bytes];
  hero* h;

  // The order matters. Zeroing must come before construction, since afterwards it would wipe what
  // the constructor wrote, and the swing pointer is set last so that construction cannot overwrite
  // it.
  hero_fixture() {
    std::memset(storage, 0, sizeof(storage));
    std::memset(swing_bytes, 0, sizeof(swing_bytes));
    // Placement new constructs in the given bytes and allocates nothing, so offsets from the start
    // of the array are offsets into the object.
    h = ::new (storage) hero();
    h->swing_params = reinterpret_cast<swing_param_block*>(swing_bytes);
  }
  // Takes back the pointers that tests lend to the hero before its destructor runs. The web lines
  // and hand records are locals declared after the fixture, so they are already destroyed by then.
  // A test that lends something else, such as an owner entity, has to detach it itself.
  ~hero_fixture() {
    // The test's objects are not the interface's to free.
    h->swing_params = nullptr;
    h->webs[0] = h->webs[1] = nullptr;
    h->hand_records = nullptr;
    // An object made with placement new gets no automatic destructor call, and its memory is part
    // of this fixture, so the destructor is called by hand and nothing is deleted.
    h->~hero();
  }
  // Single place where a location becomes a buffer, used for planting, for checking and for the
  // byte scan, so the three cannot disagree.
  uint8_t* base_of(where at) { return at == iface ? storage : swing_bytes; }
  // Overwrites the field without going through a setter, so a getter row does not depend on the
  // matching setter being right.
  void poke(const field& f) { encode(f, base_of(f.at) + f.offset); }
  // The field holds what poke would have written.
  bool holds(const field& f) {
    // Twelve bytes fit the widest type, a vector. The array is deliberately not filled beyond the
    // field's width because only that many bytes are compared.
    uint8_t expected[12];
    encode(f, expected);
    // Compares bit patterns over the field's width. For an unused slot the length is 0, memcmp
    // returns 0 and the answer is true, so callers can pass all three slots without filtering.
    return std::memcmp(expected, base_of(f.at) + f.offset, field_bytes(f.type)) == 0;
  }
  // Turns the table's float into the stored representation. Planting and checking share it, so a
  // value planted here and an identical value written by a setter give the same bytes.
  static void encode(const field& f, uint8_t* at) {
    switch (f.type) {
      // The byte keeps its number and is not reduced to 0 or 1: the row that sets a sync flag with
      // 7 expects 7 to be stored, while the boolean getters may still collapse it.
      case u8: *at = static_cast<uint8_t>(f.value); break;
      // Copying bytes instead of assigning through a cast pointer avoids alignment and aliasing
      // assumptions about the buffer.
      case f32: std::memcpy(at, &f.value, 4); break;
      case i32: {
        // Keeps the sign: -4 is stored as the four bytes of 0xFFFFFFFC, which is what the
        // locomotion request row expects in both of its fields.
        const int32_t v = static_cast<int32_t>(f.value);
        std::memcpy(at, &v, 4);
        break;
      }
      case u32: {
        // Goes through a signed 64-bit integer because converting a negative float straight to an
        // unsigned type is undefined, whereas the integer conversion wraps modulo 2^32.
        const uint32_t v = static_cast<uint32_t>(static_cast<int64_t>(f.value));
        std::memcpy(at, &v, 4);
        break;
      }
      case vec: {
        // The three components differ by 1, so a getter that swaps, repeats or drops a component
        // fails. A value of 3 becomes (3, 4, 5).
        const float v[3] = {f.value, f.value + 1.0f, f.value + 2.0f};
        std::memcpy(at, v, 12);
        break;
      }
      // Writes nothing, which lets callers loop over all three slots of a row without testing the
      // type first.
      case unused: break;
    }
  }
};

// Decides three things in the main loop: whether the fields are cleared before the call, whether
// the answer or the memory is checked, and whether the call may also run on a plain base object.
enum row_kind : uint8_t {
  getter,      // the fields are poked, then the answer is compared
  setter,      // the call writes the fields, and nothing else
  own_getter,  // a getter the base does not have: no base answer
  own_setter,
};

// A test case as data. The loops supply the fixture, so a new accessor that fits one to three
// fields and at most three answer components needs only a new row.
struct row {
  // Used as the failure trace, so variants of one accessor add their condition to the name, as in
  // "is_walking at 0.1".
  const char* op;
  row_kind kind;
  // For a getter these are inputs, and several can combine: a base of 12 at 0x9C, a rate of 0.5 at
  // 0xA0 and a speed of 2 at 0xCC give 13. For a setter they are the complete list of bytes it may
  // change. Rows without fields exercise answers that depend on the argument alone.
  field fields[3];
  // Range rows plant a value exactly where an unchecked index would land. Anchor values start at
  // 0xC60 with a stride of 4, so index 3 reads 0xC6C, while index 4 would reach 0xC70 and index -1
  // would reach 0xC5C; both plant 4.5 there and still expect 0. Anchor vectors do the same with a
  // stride of 12 from 0xC70.
  answer expect;
  // The base class's neutral answer (getters); own_answer where the base
  // computes one of its own.
  answer base;
  // Takes the base type so that one lambda can run on both the hero and a plain base object. The
  // lambdas capture nothing, which is what allows them to convert to a function pointer.
  answer (*call)(player_interface& p);
};

// An unchecked downcast, valid only when the object really is a hero. Rows that use it must have
// one of the two own kinds, because the loops hand a plain base object only to the other two
// kinds.
hero& as_hero(player_interface& p) { return static_cast<hero&>(p); }

// Vector getters start from a marker, so a getter that writes nothing shows.
constexpr vector3d marker{-9.0f, -9.0f, -9.0f};
// Same idea for handles: 0xDEAD is neither 0 nor a planted handle, so an out-parameter that was
// never written differs from both the hero's and the base's expected answer.
constexpr entity_handle handle_marker = 0xDEAD;

// The accessor surface, row by row: getters read the field at the stored
// offset, setters write only it, and the base answers its neutral value.
const row rows[] = {
    // sync, z-lock and the combat target
    {"get_sync_flag_a", getter, {{iface, 0x784, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_sync_flag_a()); }},
    {"set_sync_flag_a", setter, {{iface, 0x784, u8, 7}}, none, none,
     [](player_interface& p) { p.set_sync_flag_a(7); return none; }},
    {"get_sync_flag_b", getter, {{iface, 0x785, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_sync_flag_b()); }},
    {"set_sync_flag_b", setter, {{iface, 0x785, u8, 1}}, none, none,
     [](player_interface& p) { p.set_sync_flag_b(1); return none; }},
    {"get_sync_value", getter, {{iface, 0x788, f32, 21.5f}}, F(21.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_sync_value()); }},
    {"get_sync_vector_a", getter, {{iface, 0x78C, vec, 3}}, {3, 4, 5}, none,
     [](player_interface& p) { vector3d v = marker; return V(*p.get_sync_vector_a(&v)); }},
    {"get_sync_vector_b", getter, {{iface, 0x798, vec, 6}}, {6, 7, 8}, none,
     [](player_interface& p) { vector3d v = marker; return V(*p.get_sync_vector_b(&v)); }},
    {"is_frame_timer_running", getter, {{iface, 0x708, f32, 0.01f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_frame_timer_running()); }},
    {"is_frame_timer_running at 0", getter, {{iface, 0x708, f32, 0.0f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_frame_timer_running()); }},
    {"set_zlock_control", setter, {{iface, 0x6FE, u8, 1}}, none, none,
     [](player_interface& p) { p.set_zlock_control(1); return none; }},
    {"get_zlock_control", getter, {{iface, 0x6FE, u8, 0}}, B(false), B(true),
     [](player_interface& p) { return B(p.get_zlock_control()); }},
    {"get_combat_target", getter, {{iface, 0x6F0, u32, 0x4321}}, I(0x4321), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_combat_target(&h)); }},
    {"get_combat_target_value", getter, {{iface, 0x6EC, f32, 0.75f}}, F(0.75f), F(0.0f),
     [](player_interface& p) { return F(p.get_combat_target_value()); }},
    {"get_combat_target_kind", getter, {{iface, 0x6E8, i32, 3}}, I(3), I(0),
     [](player_interface& p) { return I(p.get_combat_target_kind()); }},

    // throws and props
    {"set_throw_target_entity", setter, {{iface, 0x728, u32, 0x1111}}, none, none,
     [](player_interface& p) { p.set_throw_target_entity(0x1111); return none; }},
    {"get_throw_target_entity", getter, {{iface, 0x728, u32, 0x2222}}, I(0x2222), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_throw_target_entity(&h)); }},
    {"set_throw_vector", setter, {{iface, 0x738, vec, 1}}, none, none,
     [](player_interface& p) { const vector3d v{1, 2, 3}; p.set_throw_vector(&v); return none; }},
    {"get_throw_vector", getter, {{iface, 0x738, vec, 4}}, {4, 5, 6}, {0, 0, 1},
     [](player_interface& p) { vector3d v = marker; p.get_throw_vector(v); return V(v); }},
    {"set_prop_to_throw", setter, {{iface, 0x750, u32, 0x3333}}, none, none,
     [](player_interface& p) { p.set_prop_to_throw(0x3333); return none; }},
    {"get_prop_to_throw", getter, {{iface, 0x750, u32, 0x3334}}, I(0x3334), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_prop_to_throw(&h)); }},
    {"set_prop_attach_point", setter, {{iface, 0x744, vec, 7}}, none, none,
     [](player_interface& p) { p.set_prop_attach_point(7, 8, 9); return none; }},
    {"get_prop_attach_point", getter, {{iface, 0x744, vec, 2}}, {2, 3, 4}, none,
     [](player_interface& p) { vector3d v = marker; return V(*p.get_prop_attach_point(&v)); }},
    {"set_thrown_props_explode", setter, {{iface, 0x75C, u8, 1}}, none, none,
     [](player_interface& p) { p.set_thrown_props_explode(1); return none; }},
    {"get_thrown_props_explode", getter, {{iface, 0x75C, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_thrown_props_explode()); }},
    {"set_prop_other", setter, {{iface, 0x754, u32, 0x5555}}, none, none,
     [](player_interface& p) { p.set_prop_other(0x5555); return none; }},
    {"get_prop_other", getter, {{iface, 0x754, u32, 0x5556}}, I(0x5556), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_prop_other(&h)); }},
    {"set_swing_override_anchor", setter, {{iface, 0x6E0, u32, 0x6666}}, none, none,
     [](player_interface& p) { p.set_swing_override_anchor(0x6666); return none; }},
    {"set_zip_override_anchor", setter, {{iface, 0x6E4, u32, 0x7777}}, none, none,
     [](player_interface& p) { p.set_zip_override_anchor(0x7777); return none; }},
    {"get_zip_override_anchor", getter, {{iface, 0x6E4, u32, 0x7778}}, I(0x7778), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_zip_override_anchor(&h)); }},
    {"get_prop_word", getter, {{iface, 0x758, u32, 77}}, I(77), I(0),
     [](player_interface& p) { return I(p.get_prop_word()); }},
    {"set_prop_word", own_setter, {{iface, 0x758, u32, 78}}, none, none,
     [](player_interface& p) { as_hero(p).set_prop_word(78); return none; }},

    // movement, speed bands and abilities
    {"get_movement_speed_input", getter, {{iface, 0xB68, f32, 0.25f}}, F(0.25f), F(0.0f),
     [](player_interface& p) { return F(p.get_movement_speed_input()); }},
    {"set_movement_speed_input", setter, {{iface, 0xB68, f32, 0.8f}, {iface, 0xB65, u8, 1}}, none, none,
     [](player_interface& p) { p.set_movement_speed_input(0.8f); return none; }},
    {"is_walking below 0.1", getter, {{iface, 0xB68, f32, 0.09f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_walking()); }},
    {"is_walking at 0.1", getter, {{iface, 0xB68, f32, 0.1f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_walking()); }},
    {"is_walking at 0.5", getter, {{iface, 0xB68, f32, 0.5f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_walking()); }},
    {"is_running at 0.5", getter, {{iface, 0xB68, f32, 0.5f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_running()); }},
    {"is_running at 1.0", getter, {{iface, 0xB68, f32, 1.0f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_running()); }},
    {"is_sprinting at 1.0", getter, {{iface, 0xB68, f32, 1.0f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_sprinting()); }},
    {"is_sprinting above 1.0", getter, {{iface, 0xB68, f32, 1.01f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_sprinting()); }},
    {"get_move_flag", getter, {{iface, 0xB64, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_move_flag()); }},
    {"set_move_flag", setter, {{iface, 0xB64, u8, 2}}, none, none,
     [](player_interface& p) { p.set_move_flag(2); return none; }},
    {"has_ability_bits", getter, {{iface, 0xA18, u32, 0x12}}, B(true), B(false),
     [](player_interface& p) { return B(p.has_ability_bits(0x2)); }},
    {"has_ability_bits, none shared", getter, {{iface, 0xA18, u32, 0x12}}, B(false), B(false),
     [](player_interface& p) { return B(p.has_ability_bits(0x5)); }},
    {"get_ability_value", getter, {{iface, 0xA1C, i32, 42}}, I(42), I(106),
     [](player_interface& p) { return I(p.get_ability_value()); }},
    {"get_puny_human", getter, {{iface, 0xA20, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_puny_human()); }},
    {"set_puny_human", setter, {{iface, 0xA20, u8, 1}}, none, none,
     [](player_interface& p) { p.set_puny_human(true); return none; }},
    {"get_attack_owner", getter, {{iface, 0xC20, u32, 0x99}}, I(0x99), I(0),
     [](player_interface& p) { return I(p.get_attack_owner()); }},
    {"set_attack_owner", setter, {{iface, 0xC20, u32, 0x98}}, none, none,
     [](player_interface& p) { p.set_attack_owner(0x98); return none; }},
    {"set_loco_request_id", setter, {{iface, 0x598, i32, -4}, {iface, 0x59C, i32, -4}}, none, none,
     [](player_interface& p) { p.set_loco_request_id(-4); return none; }},
    {"get_released_jump_charge", getter, {{iface, 0x594, f32, 0.6f}}, F(0.6f), F(0.0f),
     [](player_interface& p) { return F(p.get_released_jump_charge()); }},
    {"get_frame_flag", getter, {{iface, 0xAC4, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_frame_flag()); }},
    {"set_frame_flag", setter, {{iface, 0xAC4, u8, 1}}, none, none,
     [](player_interface& p) { p.set_frame_flag(true); return none; }},
    {"get_sweet_manual_dodge_time", getter, {{iface, 0x590, f32, 0.4f}}, F(0.4f), F(0.0f),
     [](player_interface& p) { return F(p.get_sweet_manual_dodge_time()); }},
    {"get_zipjump_boost_force", getter, {{iface, 0x82C, f32, 3.0f}}, F(3.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_zipjump_boost_force()); }},
    {"set_wall_act_a_enabled", setter, {{iface, 0xA14, u8, 1}}, none, none,
     [](player_interface& p) { p.set_wall_act_a_enabled(true); return none; }},
    {"set_wall_act_b_enabled", setter, {{iface, 0xA15, u8, 1}}, none, none,
     [](player_interface& p) { p.set_wall_act_b_enabled(true); return none; }},
    {"set_ceiling_act_enabled", setter, {{iface, 0xA16, u8, 1}}, none, none,
     [](player_interface& p) { p.set_ceiling_act_enabled(true); return none; }},

    // combat
    {"get_combat_counter_a", getter, {{iface, 0x7EC, i32, 5}}, I(5), I(0),
     [](player_interface& p) { return I(p.get_combat_counter_a()); }},
    {"get_combat_counter_b", getter, {{iface, 0x7F0, i32, 6}}, I(6), I(0),
     [](player_interface& p) { return I(p.get_combat_counter_b()); }},
    {"set_combat_flag_1", setter, {{iface, 0x810, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_1(1); return none; }},
    {"get_combat_flag_1", getter, {{iface, 0x810, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_1()); }},
    {"set_combat_flag_2", setter, {{iface, 0x811, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_2(1); return none; }},
    {"get_combat_flag_2", getter, {{iface, 0x811, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_2()); }},
    {"set_combat_flag_3", setter, {{iface, 0x812, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_3(1); return none; }},
    {"get_combat_flag_3", getter, {{iface, 0x812, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_3()); }},
    {"set_combat_flag_4", setter, {{iface, 0x813, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_4(1); return none; }},
    {"get_combat_flag_4", getter, {{iface, 0x813, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_4()); }},
    {"set_combat_flag_5", setter, {{iface, 0x814, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_5(1); return none; }},
    {"get_combat_flag_5", getter, {{iface, 0x814, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_5()); }},
    {"set_combat_flag_6", setter, {{iface, 0x815, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_6(1); return none; }},
    {"get_combat_flag_6", getter, {{iface, 0x815, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_6()); }},
    {"set_combat_flag_7", setter, {{iface, 0x816, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag_7(1); return none; }},
    {"get_combat_flag_7", getter, {{iface, 0x816, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag_7()); }},
    {"get_combat_flag", getter, {{iface, 0x7FC, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_combat_flag()); }},
    {"set_combat_flag", setter, {{iface, 0x7FC, u8, 1}}, none, none,
     [](player_interface& p) { p.set_combat_flag(1); return none; }},
    {"get_combat_value", getter, {{iface, 0x81C, f32, 2.5f}}, F(2.5f), F(10.0f),
     [](player_interface& p) { return F(p.get_combat_value()); }},
    {"set_noone_attack_me_time", setter, {{iface, 0xCA0, f32, 3.5f}}, none, none,
     [](player_interface& p) { p.set_noone_attack_me_time(3.5f); return none; }},
    // The base's ability flag 3 (0x2EB) shows only while cooldown 3 (0x838)
    // does not run.
    {"get_ability_flag_3", getter, {{iface, 0x2EB, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_ability_flag_3()); }},
    {"get_ability_flag_3 during cooldown 3", getter, {{iface, 0x2EB, u8, 1}, {iface, 0x838, f32, 0.1f}}, B(false),
     B(false), [](player_interface& p) { return B(p.get_ability_flag_3()); }},
    {"get_ability_flag_3 after cooldown 3", getter, {{iface, 0x2EB, u8, 1}, {iface, 0x838, f32, -0.1f}}, B(true),
     B(false), [](player_interface& p) { return B(p.get_ability_flag_3()); }},

    // blocking and evades
    {"get_block_flag_a", getter, {{iface, 0x77C, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_block_flag_a()); }},
    {"set_block_flag_a", setter, {{iface, 0x77C, u8, 1}, {iface, 0x4A5, u8, 1}}, none, none,
     [](player_interface& p) { p.set_block_flag_a(1); return none; }},
    // The reflexes and the sense ask the base image's blocking flag and the
    // hero's own hidden-sense byte.
    {"abilities_blocked", getter, {{iface, 0x4A5, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.abilities_blocked()); }},
    {"abilities_blocked by the hero's own flag", getter, {{iface, 0x77C, u8, 1}}, B(false), B(false),
     [](player_interface& p) { return B(p.abilities_blocked()); }},
    {"allows_hidden_sense", getter, {{iface, 0x533, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.allows_hidden_sense()); }},
    {"get_block_flag_b", getter, {{iface, 0x77D, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_block_flag_b()); }},
    {"set_block_flag_b", setter, {{iface, 0x77D, u8, 1}}, none, none,
     [](player_interface& p) { p.set_block_flag_b(1); return none; }},
    {"get_block_flag_c", getter, {{iface, 0x77E, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_block_flag_c()); }},
    {"get_block_handle_a", getter, {{iface, 0x760, u32, 0xA1}}, I(0xA1), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_block_handle_a(&h)); }},
    {"get_block_handle_b", getter, {{iface, 0x764, u32, 0xB1}}, I(0xB1), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_block_handle_b(&h)); }},
    {"get_block_word", getter, {{iface, 0x768, u32, 12}}, I(12), I(0),
     [](player_interface& p) { return I(p.get_block_word()); }},
    {"get_block_value_a", getter, {{iface, 0x76C, f32, 1.5f}}, F(1.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_block_value_a()); }},
    {"get_block_value_b", getter, {{iface, 0x770, f32, 2.5f}}, F(2.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_block_value_b()); }},
    {"get_block_limit_a", getter, {{iface, 0x774, f32, 3.5f}}, F(3.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_block_limit_a()); }},
    {"set_block_limit_a", setter, {{iface, 0x774, f32, 4.5f}}, none, none,
     [](player_interface& p) { p.set_block_limit_a(4.5f); return none; }},
    {"get_block_limit_b", getter, {{iface, 0x778, f32, 5.5f}}, F(5.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_block_limit_b()); }},
    {"set_block_limit_b", setter, {{iface, 0x778, f32, 6.5f}}, none, none,
     [](player_interface& p) { p.set_block_limit_b(6.5f); return none; }},
    {"reset_block_limits", setter, {{iface, 0x774, f32, 10000.0f}, {iface, 0x778, f32, 10000.0f}}, none, none,
     [](player_interface& p) { p.reset_block_limits(); return none; }},
    {"get_block_entity", getter, {{iface, 0x780, u32, 0xE1}}, I(0xE1), I(0),
     [](player_interface& p) { entity_handle h = handle_marker; return I(*p.get_block_entity(&h)); }},
    {"force_evade", setter, {{iface, 0x850, u8, 1}, {iface, 0x854, vec, 1}}, none, none,
     [](player_interface& p) { p.force_evade(1, 2, 3); return none; }},
    {"is_evade_forced", getter, {{iface, 0x850, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_evade_forced()); }},
    {"get_forced_evade_direction", getter, {{iface, 0x854, vec, 5}}, {5, 6, 7}, none,
     [](player_interface& p) { vector3d v = marker; return V(*p.get_forced_evade_direction(&v)); }},

    // suits and modes
    {"is_in_black_mode", getter, {{iface, 0x530, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_in_black_mode()); }},
    {"is_suit_mode_locked", getter, {{iface, 0x532, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_suit_mode_locked()); }},
    {"is_focus_bit", getter, {{iface, 0xBA4, u32, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_focus_bit()); }},
    {"is_focus_bit, meter bit only", getter, {{iface, 0xBA4, u32, 2}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_focus_bit()); }},
    {"is_meter_bit", getter, {{iface, 0xBA4, u32, 2}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_meter_bit()); }},
    {"get_suit_change_time_left", getter, {{iface, 0xC58, f32, 0.3f}}, F(0.3f), F(0.0f),
     [](player_interface& p) { return F(p.get_suit_change_time_left()); }},
    {"get_suit_change_time", getter, {{iface, 0xC5C, f32, 0.9f}}, F(0.9f), F(0.0f),
     [](player_interface& p) { return F(p.get_suit_change_time()); }},
    {"get_zlock_time", own_getter, {{iface, 0x704, f32, 1.25f}}, F(1.25f), none,
     [](player_interface& p) { return F(as_hero(p).get_zlock_time()); }},

    // jumps, grinds and timers
    {"set_jump_pair_a", setter, {{iface, 0xA0C, f32, 1.5f}}, none, none,
     [](player_interface& p) { p.set_jump_pair_a(1.5f); return none; }},
    {"set_jump_pair_b", setter, {{iface, 0xA10, f32, 2.5f}}, none, none,
     [](player_interface& p) { p.set_jump_pair_b(2.5f); return none; }},
    {"get_jump_value", getter, {{iface, 0xA08, f32, 7.0f}}, F(7.0f), F(20.0f),
     [](player_interface& p) { return F(p.get_jump_value()); }},
    {"get_frame_word_f", getter, {{iface, 0xC0C, i32, 9}}, I(9), I(-1),
     [](player_interface& p) { return I(p.get_frame_word_f()); }},
    {"set_landing_recovery_requested", setter, {{iface, 0x861, u8, 1}}, none, none,
     [](player_interface& p) { p.set_landing_recovery_requested(true); return none; }},
    {"is_landing_recovery_requested", own_getter, {{iface, 0x861, u8, 1}}, B(true), none,
     [](player_interface& p) { return B(as_hero(p).is_landing_recovery_requested()); }},
    {"set_grind_vector", setter, {{iface, 0x864, vec, 2}}, none, none,
     [](player_interface& p) { const vector3d v{2, 3, 4}; p.set_grind_vector(&v); return none; }},
    {"get_grind_vector", getter, {{iface, 0x864, vec, 1}}, {1, 2, 3}, none,
     [](player_interface& p) { vector3d v = marker; return V(*p.get_grind_vector(&v)); }},
    {"get_grind_flag_a", getter, {{iface, 0x860, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_grind_flag_a()); }},
    {"set_grind_flag_a", setter, {{iface, 0x860, u8, 1}}, none, none,
     [](player_interface& p) { p.set_grind_flag_a(true); return none; }},
    {"set_jump_launch_vector", setter, {{iface, 0x804, vec, 3}}, none, none,
     [](player_interface& p) { const vector3d v{3, 4, 5}; p.set_jump_launch_vector(&v); return none; }},
    {"get_jump_launch_vector", getter, {{iface, 0x804, vec, 1}}, {1, 2, 3}, none,
     [](player_interface& p) { vector3d v = marker; return V(*p.get_jump_launch_vector(&v)); }},
    {"is_jump_timer_running", getter, {{iface, 0x800, f32, 0.2f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_jump_timer_running()); }},
    {"start_jump_timer", setter, {{iface, 0x800, f32, 0.75f}}, none, none,
     [](player_interface& p) { p.start_jump_timer(true); return none; }},
    {"set_wall_hold_flag", setter, {{iface, 0xAF0, u8, 1}}, none, none,
     [](player_interface& p) { p.set_wall_hold_flag(1); return none; }},
    {"get_wall_hold_flag", getter, {{iface, 0xAF0, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_wall_hold_flag()); }},
    // A timed flag reads off while its timer runs, whatever the flag.
    {"is_timed_flag_a", getter, {{iface, 0xB5C, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_timed_flag_a()); }},
    {"is_timed_flag_a while timed", getter, {{iface, 0xB5C, u8, 1}, {iface, 0xB54, f32, 0.5f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_timed_flag_a()); }},
    {"set_timed_flag_a", setter, {{iface, 0xB5C, u8, 1}, {iface, 0xB54, f32, 0.5f}}, none, none,
     [](player_interface& p) { p.set_timed_flag_a(true, 0.5f); return none; }},
    {"is_timed_flag_b while timed", getter, {{iface, 0xB5D, u8, 1}, {iface, 0xB58, f32, 0.5f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_timed_flag_b()); }},
    {"is_timed_flag_b", getter, {{iface, 0xB5D, u8, 1}, {iface, 0xB58, f32, -1.0f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_timed_flag_b()); }},
    {"set_timed_flag_b", setter, {{iface, 0xB5D, u8, 1}, {iface, 0xB58, f32, 2.0f}}, none, none,
     [](player_interface& p) { p.set_timed_flag_b(true, 2.0f); return none; }},

    // webcast approach and the combat pulse
    {"is_webcast_blend_full at 0.97", getter, {{iface, 0x7E4, f32, 0.97f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_webcast_blend_full()); }},
    {"is_webcast_blend_full below 0.97", getter, {{iface, 0x7E4, f32, 0.96f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_webcast_blend_full()); }},
    {"is_webcast_blend_on", getter, {{iface, 0x7E4, f32, 0.01f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_webcast_blend_on()); }},
    {"get_webcast_blend above 1", getter, {{iface, 0x7E4, f32, 1.5f}}, F(1.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_webcast_blend()); }},
    {"get_webcast_blend below 0", getter, {{iface, 0x7E4, f32, -0.5f}}, F(0.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_webcast_blend()); }},
    {"set_webcast_blend", setter, {{iface, 0x7E4, f32, 1.0f}}, none, none,
     [](player_interface& p) { p.set_webcast_blend(true); return none; }},
    {"is_combat_pulse_strong at 0.003", getter, {{iface, 0x7E8, f32, 0.003f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_combat_pulse_strong()); }},
    {"is_combat_pulse_strong below", getter, {{iface, 0x7E8, f32, 0.002f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_combat_pulse_strong()); }},
    {"is_combat_pulse_on", getter, {{iface, 0x7E8, f32, 0.002f}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_combat_pulse_on()); }},
    {"set_combat_pulse", setter, {{iface, 0x7E8, f32, 0.033f}}, none, none,
     [](player_interface& p) { p.set_combat_pulse(true); return none; }},
    {"get_combat_pulse_fraction", own_getter, {{iface, 0x7E8, f32, 0.0165f}}, F(0.5f), none,
     [](player_interface& p) { return F(as_hero(p).get_combat_pulse_fraction()); }},
    {"get_combat_pulse_fraction above full", own_getter, {{iface, 0x7E8, f32, 0.05f}}, F(1.0f), none,
     [](player_interface& p) { return F(as_hero(p).get_combat_pulse_fraction()); }},
    {"is_in_webcast_approach_early_range", getter, {{iface, 0x7C8, i32, 0}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_in_webcast_approach_early_range()); }},
    {"is_in_webcast_approach_normal_hit_range", getter, {{iface, 0x7C8, i32, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_in_webcast_approach_normal_hit_range()); }},
    {"is_in_webcast_approach_critical_hit_range", getter, {{iface, 0x7C8, i32, 2}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_in_webcast_approach_critical_hit_range()); }},
    {"is_in_webcast_approach_normal_hit_range, critical", getter, {{iface, 0x7C8, i32, 2}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_in_webcast_approach_normal_hit_range()); }},
    {"is_in_approach_counter", getter, {{iface, 0x7CC, i32, 2}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_in_approach_counter()); }},
    {"is_in_approach_counter at 1", getter, {{iface, 0x7CC, i32, 1}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_in_approach_counter()); }},
    {"get_approach_counter", getter, {{iface, 0x7CC, i32, 1}}, I(1), I(0),
     [](player_interface& p) { return I(p.get_approach_counter()); }},
    {"get_approach_norm_to_crit_percent", getter, {{iface, 0x7E0, f32, 0.4f}}, F(0.4f), F(0.0f),
     [](player_interface& p) { return F(p.get_approach_norm_to_crit_percent()); }},

    // challenges
    {"is_strength_test_active", getter, {{iface, 0xA24, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_strength_test_active()); }},
    {"is_strength_test_named", getter, {{iface, 0xA2C, u32, 0x1234}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_strength_test_named()); }},
    {"is_strength_test_flag", getter, {{iface, 0xA30, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_strength_test_flag()); }},
    {"is_slingshot_test_active", getter, {{iface, 0xA44, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_slingshot_test_active()); }},
    {"get_agility_flag", getter, {{iface, 0xA64, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_agility_flag()); }},
    {"is_agility_test_active", getter, {{iface, 0xA68, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_agility_test_active()); }},

    // webs, poles and anchors
    {"get_web_state_time", getter, {{iface, 0x66C, f32, 0.2f}}, F(0.2f), F(0.0f),
     [](player_interface& p) { return F(p.get_web_state_time()); }},
    {"get_web_value_c", getter, {{iface, 0x67C, f32, 0.3f}}, F(0.3f), F(0.0f),
     [](player_interface& p) { return F(p.get_web_value_c()); }},
    {"get_web_value_b", own_getter, {{iface, 0x670, f32, 0.7f}}, F(0.7f), none,
     [](player_interface& p) { return F(as_hero(p).get_web_value_b()); }},
    {"get_swing_hand", getter, {{iface, 0x640, i32, 1}}, I(1), I(-1),
     [](player_interface& p) { return I(p.get_swing_hand()); }},
    {"get_other_hand of 1", getter, {}, I(0), I(-1), [](player_interface& p) { return I(p.get_other_hand(1)); }},
    {"get_other_hand of 0", getter, {}, I(1), I(-1), [](player_interface& p) { return I(p.get_other_hand(0)); }},
    {"get_other_hand of 5", getter, {}, I(1), I(-1), [](player_interface& p) { return I(p.get_other_hand(5)); }},
    {"get_swing_state_value", getter, {{iface, 0x630, f32, 0.5f}}, F(0.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_state_value()); }},
    {"is_pole_spin_fast past a quarter turn", getter, {{iface, 0x8CC, u32, 1}, {iface, 0x8D0, f32, 0.8f}}, B(true),
     B(false), [](player_interface& p) { return B(p.is_pole_spin_fast()); }},
    {"is_pole_spin_fast at a quarter turn", getter, {{iface, 0x8CC, u32, 1}, {iface, 0x8D0, f32, 0.7853982f}},
     B(false), B(false), [](player_interface& p) { return B(p.is_pole_spin_fast()); }},
    {"is_pole_spin_fast not active", getter, {{iface, 0x8D0, f32, 3.0f}}, B(false), B(false),
     [](player_interface& p) { return B(p.is_pole_spin_fast()); }},
    {"get_anchor_value 3", own_getter, {{iface, 0xC6C, f32, 4.5f}}, F(4.5f), none,
     [](player_interface& p) { return F(as_hero(p).get_anchor_value(3)); }},
    {"get_anchor_value 4", own_getter, {{iface, 0xC70, f32, 4.5f}}, F(0.0f), none,
     [](player_interface& p) { return F(as_hero(p).get_anchor_value(4)); }},
    {"get_anchor_value -1", own_getter, {{iface, 0xC5C, f32, 4.5f}}, F(0.0f), none,
     [](player_interface& p) { return F(as_hero(p).get_anchor_value(-1)); }},
    {"get_anchor_vector 0", own_getter, {{iface, 0xC70, vec, 1}}, {1, 2, 3}, none,
     [](player_interface& p) { vector3d v = marker; return V(*as_hero(p).get_anchor_vector(&v, 0)); }},
    {"get_anchor_vector 3", own_getter, {{iface, 0xC94, vec, 4}}, {4, 5, 6}, none,
     [](player_interface& p) { vector3d v = marker; return V(*as_hero(p).get_anchor_vector(&v, 3)); }},
    {"get_anchor_vector 4", own_getter, {{iface, 0xCA0, vec, 4}}, none, none,
     [](player_interface& p) { vector3d v = marker; return V(*as_hero(p).get_anchor_vector(&v, 4)); }},

    // the swing parameter object, at its own offsets
    {"is_hand_0_busy", getter, {{swing, 0x18, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_hand_0_busy()); }},
    {"is_hand_1_busy", getter, {{swing, 0x19, u8, 1}}, B(true), B(false),
     [](player_interface& p) { return B(p.is_hand_1_busy()); }},
    {"get_swing_speed", getter, {{swing, 0xCC, f32, 12.0f}}, F(12.0f), F(1.0f),
     [](player_interface& p) { return F(p.get_swing_speed()); }},
    {"get_swing_collision_break_length", getter, {{swing, 0x5C, f32, 5.5f}}, F(5.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_collision_break_length()); }},
    {"get_swing_collision_stick_length", getter, {{swing, 0x60, f32, 6.5f}}, F(6.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_collision_stick_length()); }},
    {"get_swing_collision_min_time", getter, {{swing, 0x64, f32, 0.5f}}, F(0.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_collision_min_time()); }},
    {"get_swing_angle", getter, {{swing, 0x00, f32, 45.0f}}, F(45.0f), own_answer,
     [](player_interface& p) { return F(p.get_swing_angle()); }},
    {"get_swing_side_angle", getter, {{swing, 0x04, f32, 15.0f}}, F(15.0f), own_answer,
     [](player_interface& p) { return F(p.get_swing_side_angle()); }},
    {"get_swing_to_anchor_angle", getter, {{swing, 0x10, f32, 25.0f}}, F(25.0f), own_answer,
     [](player_interface& p) { return F(p.get_swing_to_anchor_angle()); }},
    {"get_swing_param_value_d", getter, {{swing, 0x08, f32, 8.0f}}, F(8.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_d()); }},
    {"get_swing_param_value_e", getter, {{swing, 0x0C, f32, 9.0f}}, F(9.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_e()); }},
    {"get_swing_boost_cooldown_time", getter, {{swing, 0x8C, f32, 2.0f}}, F(2.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_boost_cooldown_time()); }},
    {"get_min_swing_boost_angle", getter, {{swing, 0x90, f32, 0.5f}}, F(0.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_min_swing_boost_angle()); }},
    {"get_max_swing_boost_angle", getter, {{swing, 0x94, f32, 1.5f}}, F(1.5f), F(6.2831855f),
     [](player_interface& p) { return F(p.get_max_swing_boost_angle()); }},
    // The scaled values: base + rate * the current swing speed (0xCC).
    {"get_swing_scaled_a", getter, {{swing, 0x9C, f32, 12.0f}, {swing, 0xA0, f32, 0.5f}, {swing, 0xCC, f32, 2.0f}},
     F(13.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_scaled_a()); }},
    {"get_swing_jump_boost", getter, {{swing, 0xBC, f32, 1.0f}, {swing, 0xC0, f32, 0.25f}, {swing, 0xCC, f32, 2.0f}},
     F(1.5f), F(1.0f),
     [](player_interface& p) { return F(p.get_swing_jump_boost()); }},
    {"get_swing_scaled_c", getter, {{swing, 0xAC, f32, 0.5f}, {swing, 0xB0, f32, 2.0f}, {swing, 0xCC, f32, 2.0f}},
     F(4.5f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_scaled_c()); }},
    {"get_swing_scaled_d", getter, {{swing, 0xB4, f32, 7.0f}, {swing, 0xB8, f32, 0.5f}, {swing, 0xCC, f32, 2.0f}},
     F(8.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_scaled_d()); }},
    {"get_swing_param_value_i", getter, {{swing, 0xD0, f32, 0.5f}}, F(0.5f), F(1.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_i()); }},
    {"get_swing_param_value_j", getter, {{swing, 0xD4, f32, 0.8f}}, F(0.8f), F(1.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_j()); }},
    {"get_swing_param_value_k", getter, {{swing, 0xD8, f32, 1.1f}}, F(1.1f), F(1.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_k()); }},
    {"get_swing_param_value_l", getter, {{swing, 0x68, f32, 4.0f}}, F(4.0f), F(1.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_l()); }},
    {"get_swing_param_value_m", getter, {{swing, 0xE8, f32, 33.0f}}, F(33.0f), F(0.0f),
     [](player_interface& p) { return F(p.get_swing_param_value_m()); }},
    {"get_swing_min_angle_for_velocity_preservation", getter, {{swing, 0x6C, f32, 0.9f}}, F(0.9f), F(-1.0f),
     [](player_interface& p) { return F(p.get_swing_min_angle_for_velocity_preservation()); }},
    {"set_swing_min_angle_for_velocity_preservation", setter, {{swing, 0x6C, f32, 0.8f}}, none, none,
     [](player_interface& p) { p.set_swing_min_angle_for_velocity_preservation(0.8f); return none; }},
    {"get_swing_avoid_ground", getter, {{swing, 0xEC, u8, 3}}, B(true), B(false),
     [](player_interface& p) { return B(p.get_swing_avoid_ground()); }},
    {"set_swing_avoid_ground", setter, {{swing, 0xEC, u8, 1}}, none, none,
     [](player_interface& p) { p.set_swing_avoid_ground(true); return none; }},
    {"set_swing_angles third", setter, {{swing, 0x08, f32, 1.0f}, {swing, 0x10, f32, 2.0f}}, none, none,
     [](player_interface& p) { p.set_swing_angles(1.0f, 2.0f, 0.0f); return none; }},
    {"set_swing_angles sixth", setter, {{swing, 0x14, f32, 3.0f}}, none, none,
     [](player_interface& p) { p.set_swing_angles(0.0f, 0.0f, 3.0f); return none; }},
    {"set_sweet_spot_distance", setter, {{swing, 0x2C, f32, 30.0f}}, none, none,
     [](player_interface& p) { p.set_sweet_spot_distance(30.0f); return none; }},
    {"set_sweet_cone_angle", setter, {{swing, 0x30, f32, 0.5f}}, none, none,
     [](player_interface& p) { p.set_sweet_cone_angle(60.0f); return none; }},
    {"set_sweet_spot_incline_angle", setter, {{swing, 0x24, f32, 0.0f}, {swing, 0x28, f32, 1.0f}}, none, none,
     [](player_interface& p) { p.set_sweet_spot_incline_angle(90.0f); return none; }},
    {"set_max_swing_web_length", setter, {{swing, 0x20, f32, 9.0f}}, none, none,
     [](player_interface& p) { p.set_max_swing_web_length(3.0f); return none; }},
    {"set_min_swing_web_length", setter, {{swing, 0x1C, f32, 4.0f}}, none, none,
     [](player_interface& p) { p.set_min_swing_web_length(-2.0f); return none; }},
    {"set_min_dynamic_sweet_length", setter, {{swing, 0x34, f32, 1.0f}}, none, none,
     [](player_interface& p) { p.set_min_dynamic_sweet_length(1.0f); return none; }},
    {"set_max_dynamic_sweet_length", setter, {{swing, 0x38, f32, 2.0f}}, none, none,
     [](player_interface& p) { p.set_max_dynamic_sweet_length(2.0f); return none; }},
    {"set_sweet_spot_overdrive_velocity", setter, {{swing, 0x3C, f32, 3.0f}}, none, none,
     [](player_interface& p) { p.set_sweet_spot_overdrive_velocity(3.0f); return none; }},
    {"set_max_high_speed_sweet_length", setter, {{swing, 0x40, f32, 4.0f}}, none, none,
     [](player_interface& p) { p.set_max_high_speed_sweet_length(4.0f); return none; }},
    {"set_max_no_anchor_sweet_length", setter, {{swing, 0x44, f32, 5.0f}}, none, none,
     [](player_interface& p) { p.set_max_no_anchor_sweet_length(5.0f); return none; }},
    {"set_min_dynamic_sweet_angle", setter, {{swing, 0x4C, f32, 0.25f}}, none, none,
     [](player_interface& p) { p.set_min_dynamic_sweet_angle(0.25f); return none; }},
    {"set_max_dynamic_sweet_angle", setter, {{swing, 0x50, f32, 0.75f}}, none, none,
     [](player_interface& p) { p.set_max_dynamic_sweet_angle(0.75f); return none; }},
    {"set_swing_param_value_l", setter, {{swing, 0x68, f32, 4.5f}}, none, none,
     [](player_interface& p) { p.set_swing_param_value_l(4.5f); return none; }},
    {"set_swing_extra_a", setter, {{swing, 0x70, f32, 1.0f}}, none, none,
     [](player_interface& p) { p.set_swing_extra_a(1.0f); return none; }},
    {"set_swing_extra_b", setter, {{swing, 0x74, f32, 2.0f}}, none, none,
     [](player_interface& p) { p.set_swing_extra_b(2.0f); return none; }},
    {"set_swing_extra_c", setter, {{swing, 0x78, f32, 3.0f}}, none, none,
     [](player_interface& p) { p.set_swing_extra_c(3.0f); return none; }},
    {"set_swing_extra_d", setter, {{swing, 0x7C, f32, 4.0f}}, none, none,
     [](player_interface& p) { p.set_swing_extra_d(4.0f); return none; }},
    {"set_swing_extra_e", setter, {{swing, 0x80, f32, 5.0f}}, none, none,
     [](player_interface& p) { p.set_swing_extra_e(5.0f); return none; }},
    // The grouped reads, in argument order.
    {"get_swing_params_c", getter, {{swing, 0x84, f32, 1.0f}, {swing, 0x88, f32, 2.0f}}, {1, 2, 0}, {-1, -1, 0},
     [](player_interface& p) {
       // Starting at -1 makes an untouched output visible. That is also the expected result on the
       // base, which leaves both outputs alone, hence (-1, -1, 0) in the base column.
       float a = -1, b = -1;
       // Distinct planted values prove the order: 1 at 0x84 must arrive in the first output and 2
       // at 0x88 in the second.
       p.get_swing_params_c(&a, &b);
       // The pair is packed into one triple with a fixed 0, so the ordinary comparison covers both
       // outputs.
       return answer{a, b, 0};
     }},
    {"get_swing_params_e", getter, {{swing, 0xA4, f32, 3.0f}, {swing, 0xA8, f32, 4.0f}}, {3, 4, 0}, {-1, -1, 0},
     [](player_interface& p) {
       // Again -1 stands for "not written", both on the base and on a hero that has no swing
       // object.
       float a = -1, b = -1;
       // The fields at 0xA4 and 0xA8 hold 3 and 4, so swapped outputs would give (4, 3, 0).
       p.get_swing_params_e(&a, &b);
       return answer{a, b, 0};
     }},
};

// The constant answers the hero gives where the base answers otherwise.
TEST(HeroAccessors, TheHeroAnswersItsConstantsWhereTheBaseIsNeutral) {
  // Nothing is planted here: these answers have to come out of a freshly built hero.
  hero_fixture f;
  player_interface base;
  // Calls go through the base type, so the test shows what a caller sees who only holds a base
  // reference.
  player_interface& h = *f.h;
  EXPECT_TRUE(h.allows_reflexes());
  EXPECT_TRUE(h.allows_senses());
  EXPECT_EQ(h.get_player_type(), 0);
  EXPECT_EQ(h.is_quellan(), 1);
  EXPECT_EQ(h.get_block_strength(), 1.0f);
  // The same questions put to a plain base object must give the neutral replies, -1 for the type
  // and 0 for the identity question. Otherwise a hero that merely inherited its answers would
  // pass.
  EXPECT_FALSE(base.allows_reflexes());
  EXPECT_EQ(base.get_player_type(), -1);
  EXPECT_EQ(base.is_quellan(), 0);
}

// For each row: build a fixture, plant the fields, snapshot both buffers, clear the fields again
// if the row is a setter, call, then check. Getters are judged by answer and untouched memory,
// setters by written fields and untouched surroundings. Finally the rows that the base supports
// run on a plain base object.
TEST(HeroAccessors, EveryRowReadsOrWritesItsFieldAtItsOffsetAndTheBaseAnswersNeutral) {
  for (const row& r : rows) {
    // Adds the row's name to failures raised in this iteration, which would otherwise all point at
    // the same few lines.
    SCOPED_TRACE(r.op);
    // A new fixture per row keeps one row's planted values and writes from influencing the next.
    hero_fixture f;
    for (const field& fd : r.fields) f.poke(fd);
    // Taken after planting, so a getter's planted fields count as unchanged. It also holds what
    // the constructor wrote, including pointers, so that data needs no special treatment in the
    // comparison.
    const std::vector<uint8_t> image_before(f.storage, f.storage + sizeof(f.storage));
    const std::vector<uint8_t> swing_before(f.swing_bytes, f.swing_bytes + sizeof(f.swing_bytes));
    // Setter fields are cleared after the snapshot was taken. Inside those fields the snapshot
    // therefore differs from memory, which does no harm because the later scan skips them.
    if (r.kind == setter || r.kind == own_setter) {
      // Poked fields start from zero again: the call must write them.
      for (const field& fd : r.fields) {
        field zero = fd;
        // For a vector this leaves (0, 1, 2), not three zeros, since the encoder adds 1 and 2 to
        // the value. The vector setters expect a first component of 1 or more, so each component
        // still has to change.
        zero.value = 0.0f;
        f.poke(zero);
      }
    }
    // The hero converts to its base reference here, so the row's call takes the same route for a
    // hero as for a plain base object below.
    const answer got = r.call(*f.h);
    if (r.kind == getter || r.kind == own_getter) {
      // Boundary rows rely on this exact comparison. At a speed input of 0.5 both is_walking and
      // is_running must be true, and at 1.0 is_running holds while is_sprinting does not, so the
      // limits are fixed by the rows on either side.
      EXPECT_EQ(got, r.expect);
      // A getter writes nothing.
      EXPECT_EQ(std::memcmp(image_before.data(), f.storage, sizeof(f.storage)), 0);
      // The swing object is checked too, because a getter could leave the interface intact and
      // still write through the pointer.
      EXPECT_EQ(std::memcmp(swing_before.data(), f.swing_bytes, sizeof(f.swing_bytes)), 0);
    } else {
      // A setter may have several fields, and each one must hold its value: setting block flag a
      // has to write its own byte at 0x77C and the blocking byte at 0x4A5, which is the one
      // abilities_blocked reads.
      for (const field& fd : r.fields) {
        const uint8_t* at = f.base_of(fd.at) + fd.offset;
        // Floats get a tolerance because some setters store a computed value. An incline of 90
        // degrees should store a cosine of 0, but single-precision trigonometry gives something
        // like -0.00000004; a cone of 60 degrees should store 0.5. The web length setters store
        // squares, 3 as 9 and -2 as 4.
        if (fd.type == f32) {
          float v;
          // The address comes from a byte buffer, so the float is copied out instead of read
          // through a cast pointer.
          std::memcpy(&v, at, 4);
          EXPECT_NEAR(v, fd.value, 1e-6f) << "at 0x" << std::hex << fd.offset;
        } else {
          // Bytes, integers and vectors must match bit for bit. Unused slots also arrive here and
          // pass, having no bytes to compare.
          EXPECT_TRUE(f.holds(fd)) << "at 0x" << std::hex << fd.offset;
        }
      }
      // A setter writes its fields and nothing else: everything outside
      // them is as the poke left it.
      for (size_t i = 0; i < sizeof(f.storage) + sizeof(f.swing_bytes); ++i) {
        // One index walks both buffers as if they were joined: values below the interface's size
        // belong to it, and the rest belong to the swing object.
        const bool in_image = i < sizeof(f.storage);
        const where at = in_image ? iface : swing;
        // Subtracting the interface's size turns the joined index back into an offset in the swing
        // object: the index at size + 0x20 becomes 0x20, comparable with a row's field.
        const uint32_t off = static_cast<uint32_t>(in_image ? i : i - sizeof(f.storage));
        // Set if any field of the row covers this byte. Location and offset must both match, and
        // the end is exclusive: a 4-byte field at 0x598 covers 0x598 to 0x59B, so 0x59C must be
        // listed as a field of its own, as the locomotion request row does.
        bool inside = false;
        for (const field& fd : r.fields)
          inside |= fd.type != unused && fd.at == at && off >= fd.offset && off < fd.offset + field_bytes(fd.type);
        // Bytes inside a field were already checked by value above and legitimately differ from
        // the snapshot.
        if (inside) continue;
        const uint8_t now = in_image ? f.storage[off] : f.swing_bytes[off];
        const uint8_t was = in_image ? image_before[off] : swing_before[off];
        // Any difference here is a side effect the row does not list. If a setter is meant to
        // write a further field, that field has to be added to its row.
        if (now != was) {
          ADD_FAILURE() << "byte written outside the row's fields at 0x" << std::hex << off
                        << (in_image ? " of the interface" : " of the swing parameters");
          // Leaves the byte scan after the first stray byte, so a large overwrite gives one
          // message instead of thousands. The remaining rows still run.
          break;
        }
      }
    }
    // Runs the same call on a plain base object. Rows of the own kinds are left out because their
    // downcast would be invalid here, and the sentinel marks getters whose base reply is a value
    // of its own.
    if (r.kind == getter && !(r.base == own_answer)) {
      player_interface base;
      EXPECT_EQ(r.call(base), r.base) << "base answer";
    } else if (r.kind == setter) {
      player_interface base;
      // No comparison follows: the row only requires that the setter can be called on an object
      // without the hero's fields.
      r.call(base);
    }
  }
}

// Without the swing parameter object every row that goes through it
// answers what the base answers, and writes nothing.
TEST(HeroAccessors, WithoutTheSwingParameterObjectTheSwingRowsAnswerTheBaseAndWriteNothing) {
  // Uses the same table, so a row added for a swing field is covered here as well without further
  // work.
  for (const row& r : rows) {
    bool swing_row = false;
    // One field in the swing object is enough to make the row depend on it. Rows without such a
    // field are skipped, since removing the object says nothing about them.
    for (const field& fd : r.fields) swing_row |= fd.type != unused && fd.at == swing;
    if (!swing_row) continue;
    SCOPED_TRACE(r.op);
    hero_fixture f;
    // Simulates a hero whose parameter object is absent. A swing accessor has to test the pointer
    // before using it; one that does not would dereference null at this point.
    f.h->swing_params = nullptr;
    // Copied after the pointer was cleared, so the change made by the test itself does not count
    // as a write by the accessor.
    const std::vector<uint8_t> before(f.storage, f.storage + sizeof(f.storage));
    const answer got = r.call(*f.h);
    // Applies to setters as well: with nowhere to store the value they must drop it and not put it
    // into the interface.
    EXPECT_EQ(std::memcmp(before.data(), f.storage, sizeof(f.storage)), 0);
    if (r.kind == getter) {
      player_interface base;
      // Compares with what the base answers now, not with the table's base column. This covers the
      // three swing angles too, whose column holds only the sentinel.
      EXPECT_EQ(got, r.call(base));
    }
  }
  // The reads with four to seven outputs have no table row, as an answer holds three floats, so
  // their behaviour without the object is checked by hand.
  hero_fixture f;
  f.h->swing_params = nullptr;
  // One array serves all three calls because none of them may write: if any does, a -1 disappears
  // and the final loop reports it.
  float out[7] = {-1, -1, -1, -1, -1, -1, -1};
  f.h->get_sweet_spot_params(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5]);
  f.h->get_dynamic_sweet_params(&out[0], &out[1], &out[2], &out[3], &out[4], &out[5], &out[6]);
  f.h->get_swing_extra_params(&out[0], &out[1], &out[2], &out[3]);
  for (float v : out) EXPECT_EQ(v, -1.0f);
}

// Gives each field a value derived from its offset, so an output that took its value from the
// wrong field shows which one it read.
TEST(HeroAccessors, TheGroupedSwingReadsWriteTheirOutputsInArgumentOrder) {
  hero_fixture f;
  // Plants through the same encoder as the table rows, bypassing the setters, several of which
  // store a square or a cosine instead of their argument.
  auto put = [&](uint32_t offset, float v) { f.poke({swing, offset, f32, v}); };
  // Each field its own value: offset / 4.
  for (uint32_t off = 0x1C; off <= 0x80; off += 4) put(off, static_cast<float>(off / 4));
  // Zero is not among the planted values, the smallest being 0x1C / 4 = 7, so an output left
  // unwritten cannot match.
  float o[7] = {};
  // Argument order is not storage order: the first output comes from 0x28 and must be 10, the
  // second from 0x24 and must be 9. Sorting the reads by offset would break callers.
  f.h->get_sweet_spot_params(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5]);
  // incline sine, incline cosine, cone cosine, distance, min and max squared
  const float sweet[6] = {0x28 / 4, 0x24 / 4, 0x30 / 4, 0x2C / 4, 0x1C / 4, 0x20 / 4};
  // Small whole numbers are exact in a float, so plain equality is enough; the index in the
  // message tells which argument was wrong.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o[i], sweet[i]) << i;
  // The array is reused without a reset. The first call left 10, 9, 12, 11, 7, 8, while this one
  // must give 13, 14, 16, 15, 17, 19, 20; no position agrees, so a stale output is still noticed.
  // The field at 0x48, which would be 18, is not among the outputs.
  f.h->get_dynamic_sweet_params(&o[0], &o[1], &o[2], &o[3], &o[4], &o[5], &o[6]);
  // min and max dynamic length, high-speed length, overdrive velocity,
  // no-anchor length, min and max dynamic angle
  const float dynamic[7] = {0x34 / 4, 0x38 / 4, 0x40 / 4, 0x3C / 4, 0x44 / 4, 0x4C / 4, 0x50 / 4};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(o[i], dynamic[i]) << i;
  // These four are contiguous from 0x70, so the expected values are 28, 29, 30 and 31.
  f.h->get_swing_extra_params(&o[0], &o[1], &o[2], &o[3]);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(o[i], static_cast<float>((0x70 + 4 * i) / 4)) << i;
}

// Both surface questions depend on one number of the owner's matrix, its up axis's vertical
// component, with a threshold near 0.7 on either side. The second half covers the position
// snapshot and the answers without an owner.
TEST(HeroAccessors, GroundAndCeilingFollowTheOwnersUpAxis) {
  // A local type that hides the table's row within this test; the later tests do the same.
  struct row {
    // The pairs around the limit fix it as exclusive: 0.71 is ground but 0.7 is not, and -0.71 is
    // ceiling but -0.7 is not. Between them the hero is on neither.
    float up_y;
    bool ground, ceiling;
  } cases[] = {{1.0f, true, false}, {0.71f, true, false}, {0.7f, false, false}, {0.0f, false, false},
               {-0.7f, false, false}, {-0.71f, false, true}};
  hero_fixture f;
  entity e;
  // The entity is a local declared after the fixture, so it dies before the hero does. The pointer
  // is set back to null further down, before the test ends.
  f.h->owner = &e;
  for (const row& r : cases) {
    // Only this element changes between cases, so the answers follow it alone and the same hero
    // can be reused.
    e.world_po->m[1][1] = r.up_y;
    EXPECT_EQ(f.h->is_on_ground(), r.ground) << r.up_y;
    EXPECT_EQ(f.h->is_on_ceiling(), r.ceiling) << r.up_y;
  }
  // Row 3 of the matrix holds the position. Three different values show a mixed-up component.
  e.world_po->m[3][0] = 4.0f;
  e.world_po->m[3][1] = 5.0f;
  e.world_po->m[3][2] = 6.0f;
  // Does two things at once: it copies the position into the hero and returns a pointer to the
  // original.
  const vector3d* at = f.h->store_position_snapshot();
  // The pointer leads into the owner's matrix and not to the stored copy, so it follows the entity
  // and is valid only as long as the entity's matrix is.
  EXPECT_EQ(static_cast<const void*>(at), static_cast<const void*>(&e.world_po->m[3][0]));
  EXPECT_EQ(V(f.h->position_snapshot), (answer{4, 5, 6}));
  // Without an owner: the base's answers, and no snapshot.
  f.h->owner = nullptr;
  EXPECT_TRUE(f.h->is_on_ground());
  EXPECT_FALSE(f.h->is_on_ceiling());
  EXPECT_EQ(f.h->store_position_snapshot(), nullptr);
  // A failed snapshot leaves the previous one in place, so callers must use the null result, not
  // the stored vector, to tell that nothing was taken.
  EXPECT_EQ(V(f.h->position_snapshot), (answer{4, 5, 6}));
}

// Three conditions combine: the act's own enable byte, the mode flag and, for the wall acts only,
// a crawling or wall-sprinting state.
TEST(HeroAccessors, WallAndCeilingActsNeedTheirEnableTheStateAndTheModeFlag) {
  struct row {
    uint8_t enabled;
    // The standing case separates the acts: with enable and mode set, both wall acts are refused
    // while the ceiling act is allowed, so the ceiling act does not depend on the hero being on a
    // wall.
    int32_t state;
    uint8_t mode;
    bool wall, ceiling;
  } cases[] = {
      {1, hero_state_crawl, 1, true, true},       {1, hero_state_wall_sprint, 1, true, true},
      {1, hero_state_standing, 1, false, true},   {1, hero_state_crawl, 0, false, false},
      {0, hero_state_crawl, 1, false, false},
  };
  for (const row& r : cases) {
    hero_fixture f;
    f.h->state_id = r.state;
    f.h->mode_flag = r.mode;
    // Sets the three enables alike, so differences within a case come from state and mode; the
    // separate enables are examined at the end.
    for (int i = 0; i < 3; ++i) f.h->surface_enables[i] = r.enabled;
    // The int braces make the small integers print as numbers; a uint8_t would be streamed as a
    // character.
    SCOPED_TRACE(testing::Message() << "enabled " << int{r.enabled} << " state " << r.state << " mode "
                                    << int{r.mode});
    EXPECT_EQ(f.h->can_wall_act_a(), r.wall);
    EXPECT_EQ(f.h->can_wall_act_b(), r.wall);
    EXPECT_EQ(f.h->can_ceiling_act(), r.ceiling);
  }
  // Each act has its own enable.
  hero_fixture f;
  // State and mode satisfy each of the acts, which leaves the enable byte as the only thing that
  // can tell them apart.
  f.h->state_id = hero_state_crawl;
  f.h->mode_flag = 1;
  // Index 0 belongs to wall act a, 1 to wall act b and 2 to the ceiling act, so only b may answer
  // true here.
  f.h->surface_enables[1] = 1;
  EXPECT_FALSE(f.h->can_wall_act_a());
  EXPECT_TRUE(f.h->can_wall_act_b());
  EXPECT_FALSE(f.h->can_ceiling_act());
}

// A disabled act must not ask the state: a state test that counts its calls.
TEST(HeroAccessors, ADisabledWallActDoesNotAskWhetherTheHeroCrawls) {
  // Overrides the state question to count its calls and always say yes. If the enable were tested
  // after the state, the answer would be the same and only the counter would show it.
  struct counting_hero : hero {
    // Mutable because the overridden method is const and still has to count.
    mutable int asked = 0;
    bool is_crawling() const override {
      ++asked;
      return true;
    }
  };
  // The fixture cannot be used, as it constructs a plain hero in a buffer of exactly that size.
  // This buffer is sized for the derived type and zeroed before construction.
  alignas(16) uint8_t storage[sizeof(counting_hero)] = {};
  auto* h = ::new (storage) counting_hero();
  // With the mode flag already set, the zero enable byte is the only reason left for a refusal.
  h->mode_flag = 1;
  EXPECT_FALSE(h->can_wall_act_a());
  // Fixes the order of evaluation: the enable is tested first and ends the check.
  EXPECT_EQ(h->asked, 0);
  h->surface_enables[0] = 1;
  EXPECT_TRUE(h->can_wall_act_a());
  // Once enabled, the state is asked exactly once, so a second query within the same check would
  // fail here.
  EXPECT_EQ(h->asked, 1);
  // Built with placement new, so it is destroyed by hand, and the array needs no freeing.
  h->~counting_hero();
}

// Both lookups take a hand number and must reject anything outside 0 and 1 with null; the
// shortcuts for the current hand go through the swing hand and follow the same rule.
TEST(HeroAccessors, WebsAndHandRecordsAnswerOnlyForHandsZeroAndOne) {
  hero_fixture f;
  // The hero only borrows these. The fixture's destructor clears both web pointers before the hero
  // is destroyed.
  web_line right, left;
  // Two elements, one per hand, addressed as a plain array, so hand 1 must yield the address of
  // the second.
  hero_hand_record records[2] = {};
  f.h->webs[0] = &right;
  f.h->webs[1] = &left;
  f.h->hand_records = records;
  struct row {
    int32_t hand;
    const void* web;
    const void* record;
  } cases[] = {{0, &right, &records[0]}, {1, &left, &records[1]}, {2, nullptr, nullptr}, {-1, nullptr, nullptr}};
  // The values 2 and -1 lie just past either end, so a check of the upper bound alone would not
  // pass.
  for (const row& r : cases) {
    EXPECT_EQ(f.h->get_web(r.hand), r.web) << r.hand;
    EXPECT_EQ(static_cast<const void*>(f.h->get_hand_record(r.hand)), r.record) << r.hand;
  }
  // Hand 1 is chosen because a lookup that ignored the swing hand and used the first entry would
  // still pass with hand 0.
  f.h->swing_hand = 1;
  EXPECT_EQ(f.h->get_current_web(), &left);
  EXPECT_EQ(static_cast<const void*>(f.h->get_current_hand_record()), &records[1]);
  // A swing hand outside the pair (a damaged image) gives no web.
  f.h->swing_hand = 7;
  EXPECT_EQ(f.h->get_current_web(), nullptr);
  EXPECT_EQ(f.h->get_current_hand_record(), nullptr);
  f.h->hand_records = nullptr;
  EXPECT_EQ(f.h->get_hand_record(0), nullptr);

  // Attached is the web line's line-out flag; an absent line is not attached.
  right.anchor.active = 1;
  // Only the right line's flag was raised, so this also shows that web 0 is the first entry. One
  // attached line is enough for the combined question.
  EXPECT_TRUE(f.h->is_web_0_attached());
  EXPECT_FALSE(f.h->is_web_1_attached());
  EXPECT_TRUE(f.h->is_any_web_attached());
  // The flag on the line object is still 1; only the pointer is gone. The answer must therefore
  // depend on the pointer before it looks at the flag.
  f.h->webs[0] = nullptr;
  EXPECT_FALSE(f.h->is_web_0_attached());
}

// These accessors hand out addresses of blocks inside the hero, so the check is where they point,
// not what is there. Callers can write through such a pointer directly into the object.
TEST(HeroAccessors, TheBlockAccessorsAnswerTheirMembersAddresses) {
  hero_fixture f;
  player_interface base;
  hero& h = *f.h;
  // The hero is asked through its base reference, so both columns use the same declarations and
  // differ only in the object behind them.
  player_interface& p = h;
  // Turns a table offset into the address expected inside this fixture's buffer.
  auto at = [&](uint32_t offset) { return static_cast<const void*>(f.storage + offset); };
  struct row {
    const char* op;
    const void* got;
    // The jump line and the yo-yo line both expect 0x870, so they share one block and writing
    // through one pointer changes what the other shows.
    uint32_t offset;
    const void* base_got;
  } cases[] = {
      {"get_line_record", p.get_line_record(), 0x954, base.get_line_record()},
      {"get_jump_line_block", p.get_jump_line_block(), 0x870, base.get_jump_line_block()},
      {"get_yoyo_line_block", p.get_yoyo_line_block(), 0x870, base.get_yoyo_line_block()},
      {"get_line_block_c", p.get_line_block_c(), 0xBA8, base.get_line_block_c()},
      {"get_pole_spin", p.get_pole_spin(), 0x8CC, base.get_pole_spin()},
      {"get_facing_filter", p.get_facing_filter(), 0x5A0, base.get_facing_filter()},
      {"get_up_filter", p.get_up_filter(), 0x5E8, base.get_up_filter()},
      {"get_hook_angle", p.get_hook_angle(), 0x680, base.get_hook_angle()},
      {"get_wall_sprint_block", p.get_wall_sprint_block(), 0x8D4, base.get_wall_sprint_block()},
      {"get_wallplant_block", p.get_wallplant_block(), 0xACC, base.get_wallplant_block()},
      {"get_pole_swing_block", p.get_pole_swing_block(), 0x9B0, base.get_pole_swing_block()},
      {"get_web_shooter", p.get_web_shooter(), 0x54C, base.get_web_shooter()},
  };
  for (const row& r : cases) {
    EXPECT_EQ(r.got, at(r.offset)) << r.op;
    // The base has none of them, except its own line record.
    EXPECT_EQ(r.base_got, std::string(r.op) == "get_line_record" ? static_cast<const void*>(base.line_record) : nullptr)
        << r.op;
  }
}

// The hero carries a line record beside the one it inherits, and the clear must hit only the
// hero's. Both are filled first so that a clear of the wrong one is visible.
TEST(HeroAccessors, ClearingTheHerosLineRecordLeavesTheBasesAlone) {
  hero_fixture f;
  // Called on the hero, this gives the hero's own record.
  line_info* hero_line = f.h->get_line_record();
  // Naming the base class in the call bypasses the hero's version and returns the inherited record
  // of the same object.
  line_info* base_line = f.h->player_interface::get_line_record();
  // Stops the test if the two are one record, since the checks below would then contradict each
  // other.
  ASSERT_NE(hero_line, base_line);
  // The hits use different positions, x = 1 and x = 4, so the values left after the clear identify
  // the record they belong to.
  hero_line->set_hit(vector3d{1, 2, 3}, vector3d{0, 1, 0}, 0);
  base_line->set_hit(vector3d{4, 5, 6}, vector3d{0, 1, 0}, 0);
  f.h->clear_line_block_b();
  // Resetting the result flag alone is not enough: the old hit position has to be gone as well.
  EXPECT_EQ(hero_line->has_result, 0);
  EXPECT_EQ(hero_line->hit_position.x, 0.0f);
  // The inherited record keeps both its flag and its position of 4.
  EXPECT_EQ(base_line->has_result, 1);
  EXPECT_EQ(base_line->hit_position.x, 4.0f);
}

// Clearing and stopping both drop the active flag; clearing also returns the record's address. One
// loop covers the three challenges, which differ only in method names and offset.
TEST(HeroAccessors, ClearingAChallengeStopsItAndAnswersItsRecord) {
  struct row {
    const char* op;
    // The record's first byte is the active flag, so this offset serves both to raise the flag and
    // as the address the clear must return.
    uint32_t offset;
    void* (*clear)(player_interface&);
    void (*stop)(player_interface&);
    // Takes a const reference, so the active query has to remain callable on a const object.
    bool (*active)(const player_interface&);
  } cases[] = {
      {"strength", 0xA24, [](player_interface& p) { return p.clear_strength_test(); },
       [](player_interface& p) { p.stop_strength_test(); },
       [](const player_interface& p) { return p.is_strength_test_active(); }},
      {"slingshot", 0xA44, [](player_interface& p) { return p.clear_slingshot_test(); },
       [](player_interface& p) { p.stop_slingshot_test(); },
       [](const player_interface& p) { return p.is_slingshot_test_active(); }},
      {"agility", 0xA68, [](player_interface& p) { return p.clear_agility_test(); },
       [](player_interface& p) { p.stop_agility_test(); },
       [](const player_interface& p) { return p.is_agility_test_active(); }},
  };
  for (const row& r : cases) {
    SCOPED_TRACE(r.op);
    hero_fixture f;
    // Raised directly in memory, so the test does not depend on the code that starts a challenge.
    f.storage[r.offset] = 1;
    f.storage[r.offset + 4] = 0x5A;  // the record's next word stays
    EXPECT_TRUE(r.active(*f.h));
    // The caller gets the record itself, ready to be refilled, and not a copy.
    EXPECT_EQ(r.clear(*f.h), f.storage + r.offset);
    EXPECT_FALSE(r.active(*f.h));
    // Clearing does not wipe the record: data after the flag is still there, so whoever starts the
    // next challenge must overwrite it.
    EXPECT_EQ(f.storage[r.offset + 4], 0x5A);
    // The clear has already lowered the flag, so it is raised again; otherwise the stop would have
    // nothing to do and would pass regardless.
    f.storage[r.offset] = 1;
    r.stop(*f.h);
    EXPECT_EQ(f.storage[r.offset], 0);
    player_interface base;
    // The base has no such record, so callers holding a base reference must be ready for null.
    EXPECT_EQ(r.clear(base), nullptr);
  }
}

TEST(HeroAccessors, TheJumpPairAndTheForcedEvadeResetFromTheirOwnValues) {
  hero_fixture f;
  hero& h = *f.h;
  // The defaults 2 and 3 differ from each other and from the 7 and 8 set next, so the copy's
  // direction and order are both visible.
  h.jump_pairs.default_pair[0] = 2.0f;
  h.jump_pairs.default_pair[1] = 3.0f;
  h.set_jump_pair_a(7.0f);
  h.set_jump_pair_b(8.0f);
  // Copies the defaults over the current pair. Had it gone the other way, the current pair would
  // still read 7 and 8.
  h.copy_jump_pair();
  EXPECT_EQ(h.jump_pairs.current_pair[0], 2.0f);
  EXPECT_EQ(h.jump_pairs.current_pair[1], 3.0f);

  h.force_evade(1.0f, 2.0f, 3.0f);
  // Confirms that the evade really was forced, so that the later false is the work of the clear.
  ASSERT_TRUE(h.is_evade_forced());
  h.clear_forced_evade();
  EXPECT_FALSE(h.is_evade_forced());
  // Starting from the marker shows that the getter writes zeros, as opposed to leaving its output
  // alone. The clear must reset the direction (1, 2, 3) along with the flag.
  vector3d d = marker;
  EXPECT_EQ(V(*h.get_forced_evade_direction(&d)), none);

  // Asking for the landing recovery also clears its companion flag.
  h.grind_flags[2] = 1;
  // The table row for this setter starts with the companion byte at 0, where clearing it leaves no
  // trace. Here the byte is 1 beforehand, so the side effect can be seen.
  h.set_landing_recovery_requested(true);
  EXPECT_EQ(h.grind_flags[1], 1);
  EXPECT_EQ(h.grind_flags[2], 0);
  h.grind_flags[2] = 1;
  // Withdrawing the request clears the companion flag too; it is not tied to the argument being
  // true.
  h.set_landing_recovery_requested(false);
  EXPECT_EQ(h.grind_flags[1], 0);
  EXPECT_EQ(h.grind_flags[2], 0);

  // The speed input is marked as set along with it.
  h.set_movement_speed_input(0.3f);
  // A separate byte records that an input was given. The stored number alone could not tell an
  // input of 0 from none at all.
  EXPECT_EQ(h.movement_speed_input_set, 1);
}

}  // namespace
