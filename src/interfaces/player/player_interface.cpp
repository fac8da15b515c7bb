#include "interfaces/player/player_interface.h"

#include <cstring>
#include <new>

#include "core/base/stub_log.h"
#include "core/debug/debug.h"
#include "core/math/scalar/angles.h"
#include "entity/handles/entity_handle.h"
#include "entity/interface_tables/entity_interface_table.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/entity_world_services.h"
#include "interfaces/base/interfaces_ai.h"
#include "interfaces/base/interfaces_ui.h"
#include "interfaces/base/target_list_search_args.h"
#include "interfaces/player/master_script_watch.h"
#include "physics/collision/queries/line_info.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/mash/mash_info.h"
#include "resources/mash/mash_object.h"

static_assert(sizeof(line_info) == sizeof(player_interface::line_record));
static_assert(alignof(line_info) <= 4);

namespace {

constexpr uint32_t game_axis_hash = mash_name_hash("game_axis");
constexpr uint32_t axis_control_hash = mash_name_hash("player_axis_control");
constexpr uint32_t jump_info_hash = mash_name_hash("player_jump_info");

// The last f32 of the senses component starts at 1.
constexpr uint32_t senses_last_float = 48 - 4;

// One of the optional objects behind its presence byte. A class the registry
// lists but no area has bound a class table for is stepped over by its
// stored size and left null: the run-time set-up makes new ones in any case.
template <class T>
T* read_optional_object(mash_info& info, void* owner, uint32_t declared_hash, uint32_t stored_bytes) {
  if (!info.read_presence()) return nullptr;
  info.skip_padding(0);
  if (info.room(0) >= 4) {
    uint32_t hash;
    std::memcpy(&hash, info.here(0), 4);
    const mash_class_entry* entry = mash_class_registry::find(hash);
    if (entry != nullptr && entry->vtable == nullptr && entry->info != nullptr) {
      info.take(0, 4, stored_bytes);
      return nullptr;
    }
  }
  // The axis classes derive from mash_virtual_base alone, so the object's
  // address is its base's; their definitions are the hero area's.
  return reinterpret_cast<T*>(mash_read_object(info, declared_hash, owner, 0));
}

bool jump_kinds_ascend(const mash_ptr_vector<mash_virtual_base>& table) {
  for (uint32_t i = 0; i < table.count; ++i) {
    if (table.data[i] == nullptr) return false;
    if (i == 0) continue;
    int32_t before;
    int32_t kind;
    std::memcpy(&before, reinterpret_cast<const uint8_t*>(table.data[i - 1]) + player_jump_info_kind_offset, 4);
    std::memcpy(&kind, reinterpret_cast<const uint8_t*>(table.data[i]) + player_jump_info_kind_offset, 4);
    if (kind <= before) return false;
  }
  return true;
}

}  // namespace

player_interface::player_interface() : text_a(), text_b() {
  // Everything after the generic part up to the first string, and after the
  // second string's number to the end, starts as zero bytes.
  uint8_t* self = reinterpret_cast<uint8_t*>(this);
  std::memset(self + sizeof(actor_interface), 0, offsetof(player_interface, text_a) - sizeof(actor_interface));
  std::memset(self + offsetof(player_interface, number_a), 0, sizeof(number_a));
  std::memset(self + offsetof(player_interface, number_b), 0,
              sizeof(player_interface) - offsetof(player_interface, number_b));
  ::new (line_record) line_info();
  velocity_smoothing = 0.5f;
  const float one = 1.0f;
  std::memcpy(senses + senses_last_float, &one, sizeof(one));
  aux_matrix.set_identity();
}

player_interface::~player_interface() {
  // The line check keeps queued lines by address: take ours out first.
  get_line_record()->~line_info();
  // The control arrays are the loaded image's: release_members destroys
  // them, the destructor of an interface made at run time has none.
  release_runtime(false);
}

void player_interface::unmash(mash_info& info, void* owner_object, uint32_t section) {
  // The image's display pointers and listener records mean nothing in this
  // run: a tear-down after a failed load must not free or remove them.
  std::memset(&null_move_detector.listeners, 0, sizeof(null_move_detector.listeners));
  null_move_detector.attached_handle = 0;
  message_display = nullptr;
  trick_disp = nullptr;
  // The records this area fixes up lie in the data stream (0); the control
  // arrays are plain 76-byte records whose child words hold no meaning in
  // the image.
  base_controls = reinterpret_cast<game_control*>(
      info.take_array(0, 4, player_base_controls, player_control_record_bytes));
  logical_controls = reinterpret_cast<game_control*>(
      info.take_array(0, 4, player_logical_controls, player_control_record_bytes));
  if (base_controls == nullptr || logical_controls == nullptr) {
    base_controls = logical_controls = nullptr;
  } else {
    auto clear_children = [this](game_control* array, uint32_t count) {
      for (uint32_t i = 0; i < count; ++i) {
        uint8_t* record = control_record(array, count, i);
        std::memset(record + player_control_child_a_offset, 0, sizeof(void*));
        std::memset(record + player_control_child_b_offset, 0, sizeof(void*));
      }
    };
    clear_children(base_controls, player_base_controls);
    clear_children(logical_controls, player_logical_controls);
  }
  // The descriptions lie in the image: clearing the table releases their
  // members and frees nothing.
  jump_infos.owns_elements = 1;
  jump_infos.unmash_count(info, this, 0);
  jump_infos.unmash(info, this, 0);
  // The table takes any mashable object; only jump descriptions belong.
  for (uint32_t i = 0; i < jump_infos.count && info.ok(); ++i)
    if (jump_infos.data[i] != nullptr && !jump_infos.data[i]->is_a(jump_info_hash)) info.fail(mash_fault_wrong_class);
  // The lookups bisect over the kinds: a table whose kinds do not rise
  // strictly would answer wrong descriptions, so it is not taken at all and
  // every kind answers the shared default description.
  if (info.ok() && !jump_kinds_ascend(jump_infos)) {
    debug_printf("player_interface: its jump descriptions are not sorted by kind; none is used\n");
    jump_infos.count = 0;
    jump_infos.data = nullptr;
  }
  text_a.unmash(info, this, 0);
  text_b.unmash(info, this, 0);
  for (auto& axis : game_axes)
    axis = read_optional_object<game_axis>(info, this, game_axis_hash, player_game_axis_bytes);
  for (auto& control : axis_controls)
    control = read_optional_object<player_axis_control>(info, this, axis_control_hash, player_axis_control_bytes);
  if (!info.ok()) {
    debug_printf("player_interface: its image cannot be read (fault %u)\n", info.fault);
    base_controls = logical_controls = nullptr;
    jump_infos.count = 0;
    jump_infos.data = nullptr;
    for (auto& axis : game_axes) axis = nullptr;
    for (auto& control : axis_controls) control = nullptr;
  }
}

void player_interface::post_unmash() {
  generic_interface::post_unmash();
  owner = nullptr;
  trick_level_timer = 0.0f;
  action_cooldown_timer = 0.0f;
  trick_detectors_reset(*this);
  null_move_detector.reset();
  // The image's attack and trick words are stale pointers of another run:
  // nothing of this run is behind them.
  for (auto& attack : attacks) attack = nullptr;
  for (auto& trick : tricks) trick = nullptr;
  script_watch = nullptr;
  message_display = nullptr;
  trick_disp = nullptr;
  player_interface_setup().reset_loaded_controls(*this);
  jump_infos.post_unmash_elements();
  ::new (line_record) line_info();
  // The reflexes and senses blocks are the hero's: his subclass's reset
  // (hero/player_interface/quell_senses_state.h) idles them.
  // The axis classes derive from mash_virtual_base alone, so the object's
  // address is its base's.
  for (auto* axis : game_axes)
    if (axis != nullptr) reinterpret_cast<mash_virtual_base*>(axis)->post_unmash();
  for (auto* control : axis_controls)
    if (control != nullptr) reinterpret_cast<mash_virtual_base*>(control)->post_unmash();
  init_runtime(true);
}

void player_interface::release_members() {
  release_runtime(true);
  null_move_detector.detach();
  player_interface_setup().destroy_controls(*this);
  base_controls = logical_controls = nullptr;
  jump_infos.clear();
  // Our own record: a subclass answers get_line_record with one of its own,
  // which it releases itself.
  player_interface::get_line_record()->~line_info();
  // The reflexes and senses blocks own nothing; the hero's subclass ends
  // their modes in its release (quell_abilities_release).
  text_a.finalize();
  text_b.finalize();
  generic_interface::release_members();
}

void player_interface::release_runtime(bool) {
  release_owner_binding();
  player_interface_setup().release_runtime_objects(*this);
  // The hero's subclass makes the watch; the base owns it from then on.
  master_script_watch_destroy(static_cast<master_script_watch*>(script_watch));
  script_watch = nullptr;
}

void player_interface::init_runtime(bool loaded) {
  if (!loaded) {
    ranged_max_switch_range = 20.0f;
    script_watch = nullptr;
    min_target_range = 15.0f;
  }
  active = 1;
  control_config = -1;
  jump_kind = 0;
  mode_flag = 0;
  state_id = previous_state_id = 0;
  puppet_control = 0;
  lock_mode = 0;
  queued_move = 0;
  double_jump_available = 1;
  // Whatever axes the interface holds are replaced: those of an earlier
  // set-up are deleted, loaded ones stay in pack memory.
  player_interface_setup().release_runtime_objects(*this);
  player_interface_setup().create_controls(*this);
  velocity_smoothing = 0.25f;
  average_velocity = last_position = frame_velocity = vector3d{0.0f, 0.0f, 0.0f};
  switch_flick_script_function = -1;
  text_a = "";
  text_b = "";
  number_a = number_b = -1;
  for (uint32_t i = 0; i < 4; ++i) ability_flags[i] = 1;
  ability_flags[4] = 0;
  option_c = 0;
  option_d = 1;
  scripted_move_state = 0;
  interaction_target = 0;
  stored_handle = 0;
  frame_action_bits = 0;
  block_state_flag_a = block_state_flag_b = 0;
  near_opponent = close_opponent = 0;
  trick_level_timer = 0.0f;
  action_cooldown_timer = 0.0f;
  trick_detectors_reset(*this);
  null_move_detector.reset();
  for (auto& attack : attacks) attack = nullptr;
  for (auto& trick : tricks) trick = nullptr;
  current_attack_index = static_cast<int32_t>(player_attack_slots);
  current_trick_id = player_no_trick_id;
  override_mode = 0;
  sloppy_dodge_flag = tight_dodge_flag = 0;
  leave_surface_requested = 0;
  actor_target = object_target = 0;
  pause_blocked = 0;
  control_blend_time = 0.0f;
  no_local_collision = 0;
  // The displays of an earlier owner binding go (a fresh set-up has none).
  delete message_display;
  message_display = nullptr;
  delete trick_disp;
  trick_disp = nullptr;
}

void player_interface::respawn(int32_t, int32_t) {
  previous_state_id = state_id = 0;
  jump_kind = 0;
  queued_move = 0;
  double_jump_available = 1;
  for (uint32_t i = 0; i < 4; ++i) ability_flags[i] = 1;
  ability_flags[4] = 0;
  // The next frame measures its velocity from where the hero now stands,
  // not from where he fell.
  average_velocity = frame_velocity = vector3d{0.0f, 0.0f, 0.0f};
  last_position = vector3d{0.0f, 0.0f, 0.0f};
  if (owner != nullptr) owner->get_abs_position(last_position);
  interaction_target = actor_target = object_target = 0;
  near_opponent = close_opponent = 0;
  action_cooldown_timer = 0.0f;
  frame_action_bits = 0;
  block_state_flag_a = block_state_flag_b = 0;
  sloppy_dodge_flag = tight_dodge_flag = 0;
  mode_flag = mode_variant_a = mode_variant_b = 0;
  leave_surface_requested = 0;
  scripted_move_state = 0;
  pause_blocked = 0;
  control_blend_time = 0.0f;
}

entity_base* player_interface::set_owner(entity_base* e) {
  // A second binding must not leave the first one's listeners counting into
  // this interface, nor its displays behind.
  release_owner_binding();
  owner = e;
  for (player_interface** back :
       {&big_air_detector.owner, &loop_detector.owner, &orbit_detector.owner, &wall_jump_latch.owner,
        &wall_zip_latch.owner, &wall_tap_latch.owner, &ground_bounce_latch.owner, &zip_latch.owner,
        &wall_sprint_detector.owner, &super_speed_detector.owner})
    *back = this;
  // The reflexes and senses components keep their owner in their first
  // word (their steps ask the owner).
  player_interface* self = this;
  std::memcpy(reflexes, &self, sizeof(self));
  std::memcpy(senses, &self, sizeof(self));
  // TODO(hero): which records lie in the reserved runs, and so which of
  // them keep a back pointer to the interface, is not known; none is set.
  null_move_detector.attach(this);
  message_display = new (std::nothrow) player_message_display();
  trick_disp = new (std::nothrow) trick_display();
  if (trick_disp != nullptr) {
    const uint8_t resting[4] = {196, 255, 196, 255};
    std::memcpy(trick_disp->colour, resting, sizeof(resting));
    trick_disp->base_scale[0] = trick_disp->base_scale[1] = 0.9f;
  }
  if (!entity_world().pack_building_mode()) start_owner_script(e);
  return e;
}

void player_interface::release_owner_binding() {
  null_move_detector.detach();
  delete message_display;
  message_display = nullptr;
  delete trick_disp;
  trick_disp = nullptr;
}

void player_interface::set_trick_level(int32_t level) {
  if (trick_disp != nullptr) trick_disp->set_level(level);
}

bool player_interface::can_attach_to_wall() const {
  return is_crawling() && mode_flag != 0 && !can_wall_act_a() && !can_wall_act_b();
}

plr_combat_attack* player_interface::get_attack(int32_t index) const {
  if (index < 0 || index >= static_cast<int32_t>(player_attack_slots)) return nullptr;
  return attacks[index];
}

bool player_interface::has_attack_target(int32_t index) {
  plr_combat_attack* attack = get_attack(index);
  if (attack == nullptr) return false;
  return player_interface_setup().has_target(attack, this, true);
}

plr_trick_move* player_interface::get_trick(int32_t id) const {
  // In 64 bits: an id near INT_MIN must not wrap into the slots.
  const int64_t i = static_cast<int64_t>(id) - player_first_trick_id;
  if (i < 0 || i >= static_cast<int64_t>(player_trick_slots)) return nullptr;
  return tricks[i];
}

void player_interface::set_trick_points_rate(int32_t rate) {
  if (trick_disp != nullptr) trick_disp->points_rate = rate;
}

void player_interface::set_trick_points(int32_t points) {
  if (trick_disp != nullptr) trick_disp->points = points;
}

line_info* player_interface::get_line_record() { return std::launder(reinterpret_cast<line_info*>(line_record)); }

float player_interface::get_swing_angle() const { return get_target_bearing_side() * degrees_per_float_pi_radian; }
float player_interface::get_swing_side_angle() const {
  return get_target_bearing_facing() * degrees_per_float_pi_radian;
}
float player_interface::get_swing_to_anchor_angle() const {
  return get_target_heading_to_velocity() * degrees_per_float_pi_radian;
}
float player_interface::get_hands_bearing_side_degrees() const {
  return get_hands_bearing_side() * degrees_per_float_pi_radian;
}

void player_interface::get_travel_direction(vector3d& out) const {
  if (owner == nullptr || owner->world_po == nullptr) {
    out = vector3d{0.0f, 0.0f, 0.0f};
    return;
  }
  const matrix4x4& m = *owner->world_po;
  out = vector3d{m.m[2][0], m.m[2][1], m.m[2][2]};
}

void player_interface::test_entity_focus(bool* near, bool* designated, entity_handle h,
                                         const vector3d* position) const {
  *near = *designated = false;
  // The null handle is no target: with nothing designated it must not count
  // as the designated entity.
  entity_handle target = 0;
  if (h != 0 && h == *get_designated_target(&target)) {
    *near = *designated = true;
    return;
  }
  if (h != 0 && h == *get_combat_target(&target)) return;
  float reach = 0.0f;
  if (!get_senses_reach(reach) || owner == nullptr || owner->world_po == nullptr) return;
  const matrix4x4& m = *owner->world_po;
  const vector3d d{position->x - m.m[3][0], position->y - m.m[3][1], position->z - m.m[3][2]};
  *near = d.length() < reach;
}


uint32_t player_interface::forward_to_global_handler() { return interfaces_ui().global_handler(); }

void player_interface::set_puppet_control(uint32_t on) {
  if (on != 0 && !interfaces_ai().puppet_control_allowed(owner)) return;
  puppet_control = on;
}

bool player_interface::is_combat_target(entity_handle h) const {
  if (entity_from_handle(h) == nullptr) return false;
  return interfaces_ai().in_combat_targets(owner, h);
}

float movement_speed_from(float magnitude, bool sprint_down) {
  return magnitude > 0.55f && sprint_down ? 2.0f : magnitude;
}

float player_interface::get_movement_speed_input() const {
  // The movement axis control's magnitude (none without one).
  float magnitude = 0.0f;
  if (axis_controls[0] != nullptr)
    std::memcpy(&magnitude, reinterpret_cast<const uint8_t*>(axis_controls[0]) + player_axis_magnitude_offset,
                sizeof(magnitude));
  bool sprint = false;
  if (const uint8_t* record = control_record(logical_controls, player_logical_controls, player_command_sprint)) {
    uint16_t flags;
    std::memcpy(&flags, record + player_control_flags_offset, sizeof(flags));
    // Down while neither disabled nor suppressed.
    sprint = (flags & player_control_down_bit) != 0 && (flags & player_control_inactive_bits) == 0;
  }
  return movement_speed_from(magnitude, sprint);
}

vector3d* player_interface::get_jump_launch_vector(vector3d* out) const {
  get_travel_direction(*out);
  return out;
}

uint8_t* player_interface::control_record(game_control* array, uint32_t count, uint32_t index) const {
  if (array == nullptr || index >= count) return nullptr;
  return reinterpret_cast<uint8_t*>(array) + index * player_control_record_bytes;
}

game_control* player_interface::get_base_control(int32_t i) const {
  if (i < 0) return nullptr;
  return reinterpret_cast<game_control*>(control_record(base_controls, player_base_controls, static_cast<uint32_t>(i)));
}

game_control* player_interface::get_logical_control(int32_t i) const {
  if (i < 0) return nullptr;
  return reinterpret_cast<game_control*>(
      control_record(logical_controls, player_logical_controls, static_cast<uint32_t>(i)));
}

namespace {

void set_record_enabled(uint8_t* record, bool enabled) {
  if (record == nullptr) return;
  uint16_t flags;
  std::memcpy(&flags, record + player_control_flags_offset, sizeof(flags));
  flags = enabled ? static_cast<uint16_t>(flags & ~player_control_disabled_bit)
                  : static_cast<uint16_t>(flags | player_control_disabled_bit);
  std::memcpy(record + player_control_flags_offset, &flags, sizeof(flags));
}

}  // namespace

void player_interface::set_logical_control_enabled(uint32_t index, bool enabled) {
  set_record_enabled(control_record(logical_controls, player_logical_controls, index), enabled);
}

void player_interface::set_base_control_enabled(uint32_t index, bool enabled) {
  set_record_enabled(control_record(base_controls, player_base_controls, index), enabled);
}

player_interface* player_interface_cast(generic_interface* gi) {
  if (gi == nullptr || !gi->is_a(player_interface::mash_class_hash)) return nullptr;
  return static_cast<player_interface*>(gi);
}

const player_interface* player_interface_cast(const generic_interface* gi) {
  return player_interface_cast(const_cast<generic_interface*>(gi));
}

vector3d player_interface::get_surface_normal() const {
  const entity_base* e = get_owner();
  if (e == nullptr || e->world_po == nullptr) return vector3d(0.0f, 1.0f, 0.0f);
  return vector3d(e->world_po->m[1][0], e->world_po->m[1][1], e->world_po->m[1][2]);
}

player_interface* player_interface_of(entity_base* e) {
  if (e == nullptr || e->interfaces == nullptr) return nullptr;
  return player_interface_cast(interface_table_get(e->interfaces, interface_type_player));
}

void bind_player_interface_mash_classes() { mash_bind_class<player_interface>(); }

namespace {

// Without the hero area the interface keeps no axes, axis controls, attacks
// or tricks (it cannot make or free them), applies no configuration and its
// attacks have no target.
constexpr player_interface_setup_services setup_defaults = [] {
  player_interface_setup_services s = answering_nothing<player_interface_setup_services>();
  s.create_controls = [](player_interface&) { stub_call("player_interface::create_controls"); };
  s.release_runtime_objects = [](player_interface& pi) {
    for (auto& axis : pi.game_axes) axis = nullptr;
    for (auto& control : pi.axis_controls) control = nullptr;
    for (auto& attack : pi.attacks) attack = nullptr;
    for (auto& trick : pi.tricks) trick = nullptr;
  };
  s.set_control_config = [](player_interface&, int32_t, bool) {
    stub_call("player_interface::set_control_config");
    return false;
  };
  s.update_nearby_targets = [](player_interface&, float) { stub_call("player_interface::update_nearby_targets"); };
  s.reflexes_add = [](player_interface&, float) { stub_call("player_interface::reflexes_add"); };
  s.find_best_entity_in_list = [](entity_base*, const interface_list_view&,
                                  const target_list_search_args&) -> generic_interface* {
    stub_call("find_best_entity_in_list");
    return nullptr;
  };
  return s;
}();

}  // namespace

constinit service_table<player_interface_setup_services> player_interface_setup{setup_defaults};

bool player_interface::set_control_config(int32_t config, bool force) {
  return player_interface_setup().set_control_config(*this, config, force);
}

void player_interface::update_targeting(float dt) { player_interface_setup().update_nearby_targets(*this, dt); }
