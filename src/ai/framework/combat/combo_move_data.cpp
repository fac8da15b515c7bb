/*
 * Keeps one combo move as six flag words and a parameter list that lives in raw storage inside the
 * object. The accessors all work alike: a name is hashed, the list is asked for that hash, and a
 * fallback goes along for a move that doesn't carry the parameter. Construction, loading, copying
 * and release have to keep the base class part and the list in step. The class hash ties the rest
 * together: it guards copying and the checked downcast, and it is the key under which the factory
 * creates records.
 */
#include "ai/framework/combat/combo_move_data.h"

#include <initializer_list>
#include <new>

#include "resources/classes/mash_name_hash.h"

namespace {

// Builds a flag word from bit positions, counted from 0 at the low end: bits({6, 7, 8}) gives 64 +
// 128 + 256 = 0x1C0. Positions must stay below 32. Since default_flags is constexpr, a larger one
// there stops the build instead of giving a wrong word.
constexpr uint32_t bits(std::initializer_list<uint32_t> set) {
  uint32_t word = 0;
  for (uint32_t b : set) word |= 1u << b;
  return word;
}

// The flag words of a record made at run time. The bits of words 5 and 6
// that no default names stay clear: loaded data always brings all six words
// of its own.
constexpr uint32_t default_flags[combo_move_data::flag_word_count] = {
    0u,
    bits({8, 15, 20, 26, 31}),
    bits({2, 13, 14, 24, 27, 28, 31}),
    bits({6, 7, 8}),
    0u,
    bits({12, 15, 16, 17}),
};

// Parameters are found by hash alone, so the spelling passed here is the key. Changing one letter
// in an accessor makes it look up a different parameter, and no compile error points to it.
constexpr uint32_t h(const char* text) { return mash_name_hash(text); }

float read_float(const param_list& p, uint32_t name, float fallback, bool* found) {
  return p.get_float(name, fallback, found);
}

int32_t read_int(const param_list& p, uint32_t name, int32_t fallback, bool* found) {
  return p.get_int(name, fallback, found);
}

// Takes the fallback by reference and passes its address on. In the accessors that fallback is a
// temporary which lives until the return expression has been evaluated, so its address is good
// during the lookup and must not be kept afterwards.
vector3d* read_vector(const param_list& p, vector3d* out, uint32_t name, const vector3d& fallback, bool* found) {
  return p.get_vector3d(out, name, &fallback, found);
}

// Writes straight into the value field of out, so out must point to a real string_hash. The
// fallback is a finished hash, not text, which is why callers wrap both the name and the default
// in h().
string_hash* read_hash(const param_list& p, string_hash* out, uint32_t name, uint32_t fallback, bool* found) {
  p.get_hash(&out->value, name, fallback, found);
  return out;
}

}  // namespace

// The flags are zeroed before init_flags runs because that method only ORs into the last two
// words. The list is built in place by hand, and params() must not be used before that has
// happened.
combo_move_data::combo_move_data() : flags{}, reserved(0), param_storage{} {
  new (param_storage) param_list();
  init_flags(0);
}

void combo_move_data::init_flags(uint32_t mode) {
  // Any mode other than 0 leaves the flags exactly as they are.
  if (mode != 0) return;
  // Words 1 to 4 are cleared as a block; every word then takes its default
  // bits. Words 5 and 6 start clear in a new record, so the bits no default
  // names stay clear there too.
  for (uint32_t i = 0; i < 4; ++i) flags[i] = 0;
  // On a record already in use, extra bits in the last two words survive this OR. If flags[5] held
  // 0x1, it would become 0x39001, as the default bits 12, 15, 16 and 17 make 0x39000.
  for (uint32_t i = 0; i < flag_word_count; ++i) flags[i] |= default_flags[i];
}

// The compiler sees only raw storage and won't destroy the list itself, so the destructor is
// called explicitly, matching the placement new in the constructor.
combo_move_data::~combo_move_data() { params().~param_list(); }

void combo_move_data::post_unmash() {
  param_block_creatable_class::post_unmash();
  params().reset();
}

// Runs in the reverse order of loading: the list is released first, while the base part is still
// intact.
void combo_move_data::release_members() {
  params().release();
  param_block_creatable_class::release_members();
}

// The base part and the list read through the same info object, so the order of these calls is
// part of the data layout. The list is given this record as its owner, not the owner passed in.
void combo_move_data::unmash(mash_info& info, void* owner, uint32_t section) {
  param_block_creatable_class::unmash(info, owner, section);
  params().unmash(info, this, section);
}

void combo_move_data::copy_from(const mash_virtual_base& source) {
  // The self check matters because the list is cleared before it is filled, which would empty the
  // source too. The hash check makes the cast below valid; on a mismatch the call returns silently
  // with nothing changed.
  if (&source == this || source.get_class_hash() != mash_class_hash) return;
  const auto& other = static_cast<const combo_move_data&>(source);
  // The four leading words only: words 5 and 6 of the receiving record stay
  // as they were (a copy made through the factory keeps their defaults).
  for (uint32_t i = 0; i < 4; ++i) flags[i] = other.flags[i];
  params().clear();
  params().copy_from(other.params());
}

// ---- accessors ----

float combo_move_data::get_combo_counter_value(bool* found) const {
  return read_float(params(), h("combo_counter_value"), 1.0f, found);
}
float combo_move_data::get_combo_counter_delay(bool* found) const {
  return read_float(params(), h("combo_counter_delay"), -1.0f, found);
}
// The fallback points halfway between the y and z axes and is close to unit length: 0.707 squared
// twice is about 0.9997.
vector3d* combo_move_data::get_blast_vector_param(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("blast_vector"), vector3d(0.0f, 0.707f, 0.707f), found);
}
vector3d* combo_move_data::get_jump_exit_vector(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("jump_exit_vector"), vector3d(0.0f, 1.0f, 0.0f), found);
}
vector3d* combo_move_data::get_jump_attack_vector(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("jump_attack_vector"), vector3d(0.0f, 1.0f, 0.0f), found);
}
string_hash* combo_move_data::get_wounded_category(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("wounded_category"), h("Wounded"), found);
}
string_hash* combo_move_data::get_hit_sound_group(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("hit_sound_group"), h("impact"), found);
}
string_hash* combo_move_data::get_dodged_sound_group(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("dodged_sound_group"), h("dodge"), found);
}
string_hash* combo_move_data::get_blocked_sound_group(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("blocked_sound_group"), h("block"), found);
}
int32_t combo_move_data::get_friendly_damage(bool* found) const {
  return read_int(params(), h("friendly_damage"), 0, found);
}
int32_t combo_move_data::get_max_targets(bool* found) const { return read_int(params(), h("max_targets"), 1, found); }
float combo_move_data::get_jump_launch_force(bool* found) const {
  return read_float(params(), h("jump_launch_force"), 0.0f, found);
}
float combo_move_data::get_desired_distance(bool* found) const {
  return read_float(params(), h("desired_distance"), 0.2f, found);
}
float combo_move_data::get_damage_arc(bool* found) const {
  return read_float(params(), h("damage_arc"), 90.0f, found);
}
float combo_move_data::get_attack_time(bool* found) const {
  return read_float(params(), h("attack_time"), -1.0f, found);
}
// The id travels as a float, so whole numbers are exact only up to 16777216.
float combo_move_data::get_script_move_id(bool* found) const {
  return read_float(params(), h("script_move_id"), -1.0f, found);
}
float combo_move_data::get_strength_test_start_value(bool* found) const {
  return read_float(params(), h("strength_test_start_value"), 0.1f, found);
}
int32_t combo_move_data::get_speed_damage_min(bool* found) const {
  return read_int(params(), h("speed_damage_min"), 0, found);
}
// The fallback is the largest int32_t, so by default there is no upper limit. Adding to it
// overflows.
int32_t combo_move_data::get_speed_damage_max(bool* found) const {
  return read_int(params(), h("speed_damage_max"), 0x7FFFFFFF, found);
}
float combo_move_data::get_speed_damage_scale_vel_min(bool* found) const {
  return read_float(params(), h("speed_damage_scale_vel_min"), 1.0f, found);
}
float combo_move_data::get_speed_damage_scale_vel_max(bool* found) const {
  return read_float(params(), h("speed_damage_scale_vel_max"), 100.0f, found);
}
vector3d* combo_move_data::get_jump_connect_vector(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("jump_connect_vector"), vector3d(0.0f, 1.0f, 0.0f), found);
}
vector3d* combo_move_data::get_jump_launch_vector(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("jump_launch_vector"), vector3d(0.0f, 1.0f, 0.0f), found);
}
vector3d* combo_move_data::get_target_exit_vector(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("target_exit_vector"), vector3d(0.0f, 1.0f, 0.0f), found);
}
// The zero fallback has no direction, so a caller must check the length before normalising it.
vector3d* combo_move_data::get_self_cancel_velocity_dir(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("self_cancel_velocity_dir"), vector3d(0.0f, 0.0f, 0.0f), found);
}
vector3d* combo_move_data::get_target_cancel_velocity_dir(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("target_cancel_velocity_dir"), vector3d(0.0f, 0.0f, 0.0f), found);
}
vector3d* combo_move_data::get_auto_calc_targets_dir(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("auto_calc_targets_dir"), vector3d(0.0f, 0.0f, 1.0f), found);
}
vector3d* combo_move_data::get_set_als_position_offset(vector3d* out, bool* found) const {
  return read_vector(params(), out, h("set_als_position_offset"), vector3d(0.0f, 0.0f, 0.0f), found);
}
string_hash* combo_move_data::get_strength_test_type(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("strength_test_type"), h("button_masher"), found);
}
string_hash* combo_move_data::get_strength_test_left_button_type(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("strength_test_left_button_type"), h("GAMEPAD_X"), found);
}
string_hash* combo_move_data::get_strength_test_right_button_type(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("strength_test_right_button_type"), h("GAMEPAD_CIRCLE"), found);
}
string_hash* combo_move_data::get_strength_test_finisher_button_type(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("strength_test_finisher_button_type"), h("GAMEPAD_SQUARE"), found);
}
// The fallback is the hash of the text "None"; compare against that hash, not against zero, to
// detect it.
string_hash* combo_move_data::get_target_sync_category(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("target_sync_category"), h("None"), found);
}
string_hash* combo_move_data::get_buddy_sync_category(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("buddy_sync_category"), h("None"), found);
}
string_hash* combo_move_data::get_weapon_to_use(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("weapon_to_use"), h("None"), found);
}
string_hash* combo_move_data::get_weapon_to_use_2(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("weapon_to_use_2"), h("None"), found);
}
string_hash* combo_move_data::get_attack_sound_group(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("attack_sound_group"), h("attack"), found);
}
string_hash* combo_move_data::get_missed_sound_group(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("missed_sound_group"), h("miss"), found);
}
string_hash* combo_move_data::get_attack_window_sound_group(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("attack_window_sound_group"), h("attack_window"), found);
}
string_hash* combo_move_data::get_animated_camera_member(string_hash* out, bool* found) const {
  return read_hash(params(), out, h("animated_camera_member"), h("GAME_CAMERA"), found);
}
const char* combo_move_data::get_script_exe(bool* found) const {
  return params().get_string(h("script_exe"), "", found);
}
const char* combo_move_data::get_script_obj(bool* found) const {
  return params().get_string(h("script_obj"), "", found);
}

// ---- reading and binding ----

const combo_move_data* combo_move_data_of(const param_block_creatable_class* block) {
  // Only an exact class hash passes, and null is accepted and gives null, so callers can test the
  // result alone.
  if (block == nullptr || block->get_class_hash() != combo_move_data::mash_class_hash) return nullptr;
  return static_cast<const combo_move_data*>(block);
}

// Must run before the factory is asked for this hash. Each creation returns a new heap object that
// already has its default flags and an empty-built list, and whoever receives it has to see to its
// deletion.
void bind_combo_move_data_class() {
  mash_bind_class<combo_move_data>();
  param_block_factory_set(combo_move_data::mash_class_hash,
                          []() -> param_block_creatable_class* { return new combo_move_data(); });
}
