/*
 * Plays one turn from start to exit code. Activation copies the surface normal and both flags out
 * of the crawl layer and starts the animation; frame_advance then polls until the layer leaves
 * that animation. The frame that sees it leave orients the actor, hands the animation its vectors
 * and latches turn_ended. The exit code comes from the normal cached at activation, so a later
 * change of the crawl layer's line does not alter a running turn.
 */
#include "ai/core/crawl_transition_state.h"

#include "ai/core/ai_core.h"
#include "ai/locomotion/als_inode.h"
#include "ai/locomotion/crawl_layer_inode.h"
#include "ai/names/state_exit_code.h"
#include "ai/pathfinding/entity_orient.h"
#include "anim/als/als_frame_registry.h"
#include "anim/als_variable_names.h"
#include "core/strings/string_hash.h"
#include "entity/actor/actor.h"

namespace {

constexpr uint32_t als_module_kind = 10;
// The animation is stepped by this much at once so that the turn's first
// frame already shows it.
constexpr float immediate_step = 0.0001f;
// A surface whose normal rises above this is a floor: he stands on it.
constexpr float floor_normal_y = 0.7f;

// The request in activate and the leaving check in frame_advance must use the same name, so both
// take it from here. It is built on the first call and kept.
const string_hash& turn_anim() {
  static const string_hash name("Crawl_Transition");
  return name;
}

// Reads row r of the actor's world matrix: 1 is his up axis, 2 his facing. Without an actor or
// matrix the world's own axes stand in, (0, 1, 0) for row 1 and (0, 0, 1) otherwise.
vector3d axis(const actor* a, int r) {
  if (a == nullptr || a->world_po == nullptr) return r == 1 ? vector3d(0.0f, 1.0f, 0.0f) : vector3d(0.0f, 0.0f, 1.0f);
  const matrix4x4& m = *a->world_po;
  return vector3d(m.m[r][0], m.m[r][1], m.m[r][2]);
}

}  // namespace

crawl_transition_state::crawl_transition_state()
    : new_surface_normal(0.0f, 0.0f, 0.0f), transition_kind_1(0), transition_kind_2(0), turn_ended(0),
      pad_turn_(0) {}

void crawl_transition_state::post_unmash() {
  enhanced_state::post_unmash();
  turn_events = event_callback_ref();
}

void crawl_transition_state::release_members() { enhanced_state::release_members(); }

// The module is looked up by kind, and its class is checked before the cast, so a module of
// another class counts as none.
als_inode* crawl_transition_state::als() const {
  ai_core* core = get_ai_core();
  info_node* m = core != nullptr ? core->get_inode(als_module_kind) : nullptr;
  return m != nullptr && m->is_a(als_inode::mash_class_hash) ? static_cast<als_inode*>(m) : nullptr;
}

void crawl_transition_state::collect_required_inodes(std::vector<uint32_t>& list) {
  string_hash_list_add_unique(list, als_inode::mash_class_hash);
  string_hash_list_add_unique(list, crawl_layer_inode::mash_class_hash);
}

vector3d crawl_transition_state::get_surface_normal() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr ? layer->transition_line.hit_normal : vector3d(0.0f, 0.0f, 0.0f);
}

vector3d crawl_transition_state::get_surface_point() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr ? layer->transition_line.hit_position : vector3d(0.0f, 0.0f, 0.0f);
}

bool crawl_transition_state::is_transition_kind_1() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr && layer->transition_flag_1 != 0;
}

bool crawl_transition_state::is_transition_kind_2() {
  crawl_layer_inode* layer = find_crawl_layer(get_ai_core());
  return layer != nullptr && layer->transition_flag_2 != 0;
}

void crawl_transition_state::activate(state_machine* m, const state_graph_node* n, const state_graph_node* previous,
                                      uint32_t arg) {
  enhanced_state::activate(m, n, previous, arg);
  new_surface_normal = get_surface_normal();
  transition_kind_1 = is_transition_kind_1() ? 1 : 0;
  transition_kind_2 = is_transition_kind_2() ? 1 : 0;
  // Needed when the state is entered again: a latch left at 1 would end the new turn on its first
  // frame.
  turn_ended = 0;
  als_inode* a = als();
  if (a != nullptr) {
    a->request_state(turn_anim(), 0, 0, false, false, 0);
    als_force_update(a->get_system(), immediate_step, true);
  }
}

void crawl_transition_state::deactivate(const state_graph_node* next) { enhanced_state::deactivate(next); }

void crawl_transition_state::request_end_animation(als_inode* a) {
  if (a == nullptr) return;
  const actor* who = get_actor();
  const vector3d facing = axis(who, 2);
  a->set_vector_param(als_var::DESIRED_MOVEMENT_DIR, facing, 0);
  a->set_vector_param(als_var::DESIRED_FORWARD_VECTOR, facing, 0);
  a->set_vector_param(als_var::DESIRED_UP_VECTOR, axis(who, 1), 0);
}

uint32_t crawl_transition_state::frame_advance(float dt) {
  const uint32_t code = enhanced_state::frame_advance(dt);
  if (code != NO_EXIT) return code;
  if (turn_ended != 0) return end_code();
  als_inode* a = als();
  // Without an animation layer there is nothing to wait for.
  if (a != nullptr && !a->layer_leaving_state(turn_anim(), 0, false, false)) return NO_EXIT;
  turn_ended = 1;
  actor* who = get_actor();
  // A zero normal is what get_surface_normal answers without a crawl layer; there is then no
  // surface to square to and the actor keeps his orientation.
  if (who != nullptr && new_surface_normal.length() > 0.0f)
    entity_orient_to(who, vector3d(0.0f, 0.0f, 0.0f), new_surface_normal, 0);
  // Comes after the orienting because the vectors are read from the actor's matrix.
  request_end_animation(a);
  return end_code();
}

uint32_t crawl_transition_state::end_code() const {
  // A normal of (0, 0.8, 0.6) gives EXIT_WITH_STAND; a wall's (1, 0, 0), a ceiling's (0, -1, 0)
  // and the zero normal give EXIT_WITH_SUCCESS.
  return new_surface_normal.y > floor_normal_y ? EXIT_WITH_STAND : EXIT_WITH_SUCCESS;
}
