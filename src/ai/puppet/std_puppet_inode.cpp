/*
 * Turns what a script stores in the puppet module into calls on the actor's AI core, the game
 * camera and the animation file lookup. Single values live in the node's parameter list under
 * hashed names, while the slave handles and goto destinations sit in two vectors. Scripts write
 * and AI jobs read the same values, and apart from try_lock_access the functions here take no
 * lock, so the caller holds the access lock around a group of reads or writes. One-shot values are
 * cleared when consumed: apply_movement clears its flag once the goto is issued, and
 * take_als_category clears the category it answers. The camera switches and the file name lookup
 * start from an entity and work without a script's call.
 */
#include "ai/puppet/std_puppet_inode.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ai/combat/moves/move_camera.h"
#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/combat/combat_hero_services.h"
#include "ai/locomotion/loco_inode.h"
#include "ai/names/state_exit_code.h"
#include "core/locks/recursive_lock_try.h"
#include "entity/actor/actor.h"
#include "entity/conglomerate/conglomerate.h"
#include "entity/model/entity_base.h"
#include "entity/model/entity_math.h"
#include "resources/classes/mash_name_hash.h"
#include "entity/model/services/game_state.h"

namespace {

// The node kind puppet_module_of asks the core for; it must stay the kind under which the module
// is added.
constexpr uint32_t puppet_kind = 9;

// Parameter names are hashed here and looked up by hash alone, so each spelling must match what
// the scripts write. A misspelt name still compiles and merely reads as its default.
constexpr uint32_t generic_in_service = mash_name_hash("puppet_generic_in_service");
constexpr uint32_t combat_react_in_service = mash_name_hash("combat_react_in_service");
constexpr uint32_t ignore_same_state_switch = mash_name_hash("ignore_same_state_switch");
constexpr uint32_t switch_state = mash_name_hash("switch_state");
constexpr uint32_t current_state = mash_name_hash("current_state");
constexpr uint32_t als_category = mash_name_hash("als_category");
constexpr uint32_t enabled_animated_camera = mash_name_hash("enabled_animated_camera");
constexpr uint32_t facing_point = mash_name_hash("facing_point");
constexpr uint32_t turn_speed_deg = mash_name_hash("turn_speed_deg");
constexpr uint32_t movement_info_updated = mash_name_hash("movement_info_updated");
constexpr uint32_t goto_speed = mash_name_hash("goto_speed");
constexpr uint32_t goto_radius = mash_name_hash("goto_radius");
constexpr uint32_t goto_allow_facing = mash_name_hash("goto_allow_facing");
constexpr uint32_t goto_allow_nonpathed = mash_name_hash("goto_allow_nonpathed");
constexpr uint32_t goto_force_non_pathed = mash_name_hash("goto_force_non_pathed");
constexpr uint32_t goto_disable_avoidance = mash_name_hash("goto_disable_avoidance");
constexpr uint32_t interact_master = mash_name_hash("interact_master");
constexpr uint32_t interact_slave = mash_name_hash("interact_slave");
constexpr uint32_t rappel_rope_pivot = mash_name_hash("rappel_rope_pivot");
constexpr uint32_t rappel_rope_length = mash_name_hash("rappel_rope_length");
constexpr uint32_t rappel_speed = mash_name_hash("rappel_speed");
constexpr uint32_t start_brombo_ride = mash_name_hash("start_brombo_ride");
constexpr uint32_t use_als_prefix = mash_name_hash("use_als_prefix");
constexpr uint32_t als_anim_filename = mash_name_hash("als_anim_filename");
// Unlike the names above, this is a conglomerate member's name: has_game_camera looks it up, and
// the camera request passes it on.
constexpr uint32_t game_camera = mash_name_hash("GAME_CAMERA");

// The turn rate of a standing puppet toward its facing point.
constexpr float facing_turn_rate = 100.0f;

// The requester of the puppets' camera hold changes.
const char puppet_camera_requester = 0;

// Elements are copied as raw bytes, so T must be trivially copyable. The old storage is released
// before the copy, so items must not point into v. With no items, or when the reserve fails, v is
// left empty and does not keep its old contents.
template <class T>
void replace(mash_vector<T>& v, const T* items, uint32_t count) {
  v.release();
  if (count == 0 || items == nullptr) return;
  if (!v.reserve(count)) return;
  std::memcpy(v.data, items, count * sizeof(T));
  v.count = count;
}

bool has_game_camera(entity_base* e) {
  const conglomerate* g = as_conglomerate(e);
  // Index 0 is a valid member; a negative index means there is none.
  return g != nullptr && g->find_member_index(game_camera) >= 0;
}

}  // namespace

// ---- life cycle ----

std_puppet_inode::~std_puppet_inode() {
  slaves.release();
  goto_destinations.release();
}

void std_puppet_inode::post_unmash() {
  info_node::post_unmash();
  // The in-place constructor leaves the lock unset, so it gets its unheld state here, before
  // anyone may take it.
  puppet_lock = recursive_lock{};
  reset_service();
}

void std_puppet_inode::release_members() {
  slaves.release();
  goto_destinations.release();
  info_node::release_members();
}

void std_puppet_inode::unmash(mash_info& info, void* owner_object, uint32_t section) {
  info_node::unmash(info, owner_object, section);
  slaves.unmash_count(info, owner_object, section);
  slaves.unmash(info, owner_object, section);
  goto_destinations.unmash_count(info, owner_object, section);
  goto_destinations.unmash(info, owner_object, section);
}

void std_puppet_inode::reset_service() {
  // Clearing both service values makes is_driving and is_frozen false. A pending state switch,
  // goto or als category is left as it is.
  param_list& p = params();
  p.set_int(generic_in_service, 0);
  p.set_int(combat_react_in_service, 0);
  p.set_int(ignore_same_state_switch, 0);
}

// The lock is recursive, so a thread that already holds it gets in again; each true answer needs
// its own unlock_access.
bool std_puppet_inode::try_lock_access() { return recursive_lock_try_enter(&puppet_lock); }

// ---- parameters ----

uint32_t std_puppet_inode::get_switch_state() const {
  // 0 means no request, which is also how set_switch_state(0) withdraws one. Reading does not
  // consume the request.
  uint32_t v = 0;
  params().get_hash(&v, switch_state, 0, nullptr);
  return v;
}
void std_puppet_inode::set_switch_state(uint32_t name) { params().set_hash(switch_state, name); }
void std_puppet_inode::set_current_state(uint32_t name) { params().set_hash(current_state, name); }
int32_t std_puppet_inode::get_generic_in_service() const { return params().get_int(generic_in_service, 0, nullptr); }
int32_t std_puppet_inode::get_combat_react_in_service() const {
  return params().get_int(combat_react_in_service, 0, nullptr);
}

uint32_t std_puppet_inode::take_als_category() {
  uint32_t v = 0;
  params().get_hash(&v, als_category, 0, nullptr);
  // Written only when something was stored, so polling an empty category changes no parameter.
  // Read and clear are two separate steps; the access lock makes them one for other threads.
  if (v != 0) params().set_hash(als_category, 0);
  return v;
}

bool std_puppet_inode::get_animated_camera_enabled() const {
  return params().get_int(enabled_animated_camera, 0, nullptr) != 0;
}
void std_puppet_inode::set_animated_camera_enabled(bool on) { params().set_int(enabled_animated_camera, on ? 1 : 0); }

vector3d std_puppet_inode::get_facing_point() const {
  // Fallback for a module without an actor or a world position. Otherwise an actor at (3, 0, 5)
  // whose axis 2 is (1, 0, 0) gets (4, 0, 5), a point it already faces.
  vector3d ahead(0.0f, 0.0f, 1.0f);
  const actor* a = get_actor();
  if (a != nullptr && a->world_po != nullptr)
    ahead = v3_add(po_position(*a->world_po), po_axis(*a->world_po, 2));
  vector3d out;
  params().get_vector3d(&out, facing_point, &ahead, nullptr);
  return out;
}

// The default of -1 lets a caller tell an unset speed from a stored 0.
float std_puppet_inode::get_turn_speed_deg() const { return params().get_float(turn_speed_deg, -1.0f, nullptr); }
uint32_t std_puppet_inode::get_rappel_rope_pivot() const {
  uint32_t v = 0;
  params().get_hash(&v, rappel_rope_pivot, 0, nullptr);
  return v;
}
float std_puppet_inode::get_rappel_rope_length() const { return params().get_float(rappel_rope_length, 0.0f, nullptr); }
float std_puppet_inode::get_rappel_speed() const { return params().get_float(rappel_speed, 0.0f, nullptr); }
bool std_puppet_inode::get_start_brombo_ride() const { return params().get_int(start_brombo_ride, 0, nullptr) != 0; }
void std_puppet_inode::set_start_brombo_ride(bool on) { params().set_int(start_brombo_ride, on ? 1 : 0); }

void std_puppet_inode::clear_interaction() {
  slaves.release();
  params().set_entity(interact_slave, 0);
  params().set_entity(interact_master, 0);
}

// ---- movement ----

void std_puppet_inode::apply_movement() {
  ai_core* core = get_owner();
  if (core == nullptr) return;
  param_list& p = params();
  if (p.get_int(movement_info_updated, 0, nullptr) != 0) {
    if (!goto_destinations.empty()) {
      // The layer keeps its route in reverse visiting order and heads for
      // its last point: the first destination first, the next on arrival.
      std::vector<vector3d> route(goto_destinations.begin(), goto_destinations.end());
      // Only the copy is reversed: destinations (1, 0, 0), (5, 0, 0) go out as (5, 0, 0), (1, 0,
      // 0), while the member keeps its visiting order. The script can therefore raise the flag
      // again to repeat the same route.
      std::reverse(route.begin(), route.end());
      core->request_navigation(route.data(), static_cast<uint32_t>(route.size()),
                               p.get_float(goto_speed, 4.0f, nullptr), p.get_float(goto_radius, 1.0f, nullptr),
                               p.get_int(goto_allow_facing, 0, nullptr) != 0,
                               p.get_int(goto_allow_nonpathed, 0, nullptr) != 0,
                               p.get_int(goto_force_non_pathed, 0, nullptr) != 0,
                               p.get_int(goto_disable_avoidance, 0, nullptr) != 0);
    }
    // Cleared even when there were no destinations; otherwise the stale request would fire as soon
    // as a later setter filled the list.
    p.set_int(movement_info_updated, 0);
  }
  // Tested after the goto was issued, so the check sees the core and layer as that request left
  // them.
  if (puppet_core_standing_idle(core)) core->face_point(get_facing_point(), facing_turn_rate);
}

void std_puppet_inode::set_goto_destination(const vector3d& point) { replace(goto_destinations, &point, 1); }

void std_puppet_inode::set_goto_destinations(const vector3d* points, uint32_t count) {
  replace(goto_destinations, points, count);
}

void std_puppet_inode::set_slaves(const uint32_t* handles, uint32_t count) { replace(slaves, handles, count); }

std_puppet_inode* puppet_module_of(const ai_core* core) {
  info_node* m = core != nullptr ? core->get_inode(puppet_kind) : nullptr;
  // The kind alone does not prove the type; the class check is what makes the static_cast valid.
  return m != nullptr && m->is_a(std_puppet_inode::mash_class_hash) ? static_cast<std_puppet_inode*>(m) : nullptr;
}

bool puppet_core_standing_idle(const ai_core* core) {
  // NO_EXIT means a goto is still running. A core without a locomotion layer also counts as not
  // standing, so apply_movement does not turn it.
  if (core == nullptr || core->locomotion_result == NO_EXIT) return false;
  const loco_inode* layer = ai_core_loco_layer(core);
  return layer != nullptr && layer->goto_requested == 0;
}

// ---- the animated camera ----

void puppet_switch_animated_camera_on(actor* puppet, float blend_time, bool collide) {
  // An animated camera that is already on keeps its source and blend; a second request does not
  // replace it.
  if (puppet == nullptr || combat_hero().is_animated_camera_enabled()) return;
  entity_base* source = nullptr;
  if (has_game_camera(puppet)) {
    source = puppet;
  } else {
    entity_base* hero = game_hero();
    const actor* h = hero != nullptr && hero->is_actor() ? static_cast<const actor*>(hero) : nullptr;
    // The hero's camera serves only while the hero is animation driven and either controller is
    // the other's sync master, whichever of the two leads. Both controllers must exist, as a
    // missing sync master would otherwise compare equal to a missing controller.
    if (h != nullptr && has_game_camera(hero) && (hero->flags2 & entity_base::flags2_animation_driven) != 0 &&
        puppet->anim_controller != nullptr && h->anim_controller != nullptr &&
        (puppet->anim_controller->get_sync_master() == h->anim_controller ||
         h->anim_controller->get_sync_master() == puppet->anim_controller))
      source = hero;
  }
  if (source == nullptr) return;
  combat_hero().set_animated_camera_enabled(true, source->handle, blend_time, source->handle, game_camera,
                                                   collide);
  combat_hero().set_camera_frozen(&puppet_camera_requester, false);
}

// The hold is identified by the requester's address, so this lets go of the same hold as the on
// switch. When no animated camera is on, the hold is not touched either.
void puppet_switch_animated_camera_off(float blend_time) {
  if (!combat_hero().is_animated_camera_enabled()) return;
  combat_hero().set_camera_frozen(&puppet_camera_requester, false);
  combat_hero().set_animated_camera_enabled(false, 0, blend_time, 0, 0, false);
}

// ---- the animation file name ----

void ai_puppet_anim_by_filename::get_file_name(hashed_name& out, entity_base* owner) const {
  // Emptied first, so the early return leaves no name from an earlier call in out.
  out = hashed_name();
  const std_puppet_inode* puppet = owner != nullptr ? puppet_module_of(ai_core_of(owner)) : nullptr;
  if (puppet == nullptr) return;
  const param_list& p = puppet->params();
  // With file_name "Pup_" and a scripted "Wave" the joined name is "Pup_Wave"; with use_als_prefix
  // at 0 it is "Wave". If the script gave no name, the prefix alone is hashed.
  const char* prefix = p.get_int(use_als_prefix, 1, nullptr) != 0 && file_name.c_str() != nullptr ? file_name.c_str() : "";
  const char* name = p.get_string(als_anim_filename, "", nullptr);
  const mString joined(prefix, mString(name != nullptr ? name : ""));
  out = hashed_name(joined.c_str());
}

void bind_puppet_mash_classes() {
  mash_bind_class<std_puppet_inode>();
  mash_bind_class<ai_puppet_anim_by_filename>();
}
