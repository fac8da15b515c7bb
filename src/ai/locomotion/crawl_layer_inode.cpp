/*
 * Looks up the layer an actor's path is walked with and reads that layer's tunables by hashed
 * parameter name at each call, so a changed parameter counts from the next question on. The small
 * typed readers and writers at the top absorb a null layer, and the functions below lean on that
 * instead of testing it themselves. Look-ahead and finish distances share one table that turns a
 * transition code into a name suffix. State bits are kept apart from the parameters: they live in
 * the flags of a locomotion layer and are reached only after a class check.
 */
#include "ai/locomotion/crawl_layer_inode.h"

#include <algorithm>
#include <cstdio>

#include "ai/core/ai_core.h"
#include "core/strings/string_hash.h"

namespace {
constexpr uint32_t crawl_layer_module_kind = 19;
}  // namespace

// The is_a test comes before the static_cast because the slot is looked up by number alone; a
// module of another class gives null, just as a null core or an empty slot does.
crawl_layer_inode* find_crawl_layer(ai_core* core) {
  info_node* module = core != nullptr ? core->get_inode(crawl_layer_module_kind) : nullptr;
  return module != nullptr && module->is_a(crawl_layer_inode::mash_class_hash)
             ? static_cast<crawl_layer_inode*>(module)
             : nullptr;
}

void bind_crawl_layer_inode_mash_class() { mash_bind_class<crawl_layer_inode>(); }

resource_key crawl_layer_inode::get_machine_id() const {
  static const resource_key key(compute_string_hash("crawl_layer"), loco_graph_resource_type);
  return key;
}

// ---- The layer a crawling or flying path is walked with. ----

namespace {

// A null layer answers with the fallback, so the defaults written at the call sites are also what
// an actor without a layer gets.
float layer_param_float(const info_node* layer, const char* name, float fallback) {
  return layer != nullptr ? layer->params().get_float(compute_string_hash(name), fallback, nullptr) : fallback;
}
int32_t layer_param_int(const info_node* layer, const char* name, int32_t fallback) {
  return layer != nullptr ? layer->params().get_int(compute_string_hash(name), fallback, nullptr) : fallback;
}
void layer_set_int(info_node* layer, const char* name, int32_t value) {
  if (layer != nullptr) layer->params().set_int(compute_string_hash(name), value);
}

// Accepts the exact class as well as derived ones. It guards the static_casts of the two state
// functions below, which are valid only for a loco_inode.
bool is_loco_layer(const info_node* layer) {
  return layer != nullptr &&
         (layer->get_class_hash() == loco_inode::mash_class_hash || layer->derives_from(loco_inode::mash_class_hash));
}

// The surface-change kinds by transition code (index = code), as the
// parameter names spell them; null for codes without a distance of their own.
constexpr const char* transition_names[15] = {nullptr,
                                              "ground_to_wall",
                                              "wall_to_ground",
                                              "wall_to_roof",
                                              "roof_to_wall",
                                              "wall_to_wall_int",
                                              "wall_to_wall_ext",
                                              "wall_to_ceiling_internal",
                                              "ceiling_to_wall_internal",
                                              "ceiling_to_wall_external",
                                              nullptr,
                                              "wall_to_wall_ext_simple",
                                              "wall_to_ceiling_external",
                                              "ground_to_wall_simple_internal",
                                              "wall_to_ground_simple_internal"};

// The argument first is the value for code 1 alone: the look-ahead passes 5.0 and the finish 6.0,
// while code 3 gives 2.0 and code 8 gives 1.0 for both.
float distance_default(uint32_t code, float first) {
  if (code == 1) return first;
  if (code == 8 || code == 9 || code == 13 || code == 14) return 1.0f;
  return 2.0f;
}

// Needs a code below 15 whose table entry is not null, which both callers check first. The longest
// name, 15 characters of prefix and 30 of suffix, fits the buffer; one that did not would be cut
// and hash to a different parameter.
float named_distance(const info_node* layer, const char* prefix, uint32_t code, float first) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%s", prefix, transition_names[code]);
  return layer_param_float(layer, name, distance_default(code, first));
}

vector3d default_surface_up(const info_node*) { return vector3d(0.0f, 1.0f, 0.0f); }
void default_set_target_surface_point(info_node*, const vector3d&) {}

constexpr swift_surface_layer_services surface_layer_defaults = [] {
  swift_surface_layer_services s = answering_nothing<swift_surface_layer_services>();
  s.surface_up = default_surface_up;
  s.set_target_surface_point = default_set_target_surface_point;
  return s;
}();

}  // namespace

// constinit demands that the defaults be in place before any run-time initialisation, so code
// running during start-up already finds the table filled.
constinit service_table<swift_surface_layer_services> swift_surface_layer{surface_layer_defaults};

uint32_t swift_layer_state_word(const info_node* layer) {
  return is_loco_layer(layer) ? static_cast<const loco_inode*>(layer)->get_flags() : 0;
}

// Bits are only added here; a layer of another class is left untouched.
void swift_layer_set_state_bits(info_node* layer, uint32_t bits) {
  if (is_loco_layer(layer)) static_cast<loco_inode*>(layer)->flags |= bits;
}

void crawl_layer_set_trans_direction(info_node* layer, int32_t direction) {
  layer_set_int(layer, "horizontal_trans_direction", direction);
}

float crawl_layer_transition_distance(const info_node* layer, uint32_t code, bool with_simple) {
  // A negative reached distance counts as 0, otherwise the subtraction below would lengthen the
  // look-ahead.
  const float reached = std::max(0.0f, layer_param_float(layer, "loco_reached_waypoint_distance", 0.5f));
  if (code >= 15 || transition_names[code] == nullptr) return reached;
  const bool simple = crawl_layer_has_simple_wall_external_trans(layer);
  float lookahead;
  // The two outer wall turns can stand in for each other. With ext 4 and ext_simple 7, code 6
  // gives 4, or 7 when both with_simple and the layer's switch are on; code 11 gives 7 with the
  // switch on and falls back to 4 with it off.
  if (code == 6 || code == 11) {
    const float ext = named_distance(layer, "loco_lookahead_", 6, 5.0f);
    const float ext_simple = named_distance(layer, "loco_lookahead_", 11, 5.0f);
    if (code == 6)
      lookahead = with_simple && simple ? std::max(ext, ext_simple) : ext;
    else
      lookahead = simple ? (with_simple ? std::max(ext_simple, ext) : ext_simple) : ext;
  } else {
    lookahead = named_distance(layer, "loco_lookahead_", code, 5.0f);
  }
  // A negative look-ahead switches the transition's own distance off. It has to be caught before
  // the subtraction, or it would end in the 0.5 below.
  if (lookahead < 0.0f) return reached;
  const float result = lookahead - reached;
  // A look-ahead of 0.2 less a reached distance of 0.5 is -0.3 and becomes 0.5, whereas an exact 0
  // is returned as 0.
  return result < 0.0f ? 0.5f : result;
}

// Unlike the look-ahead, this does not subtract the reached distance, and code 11 reads its own
// parameter whether or not the layer has the simple turn.
float crawl_layer_finish_distance(const info_node* layer, uint32_t code) {
  if (code >= 15 || transition_names[code] == nullptr) return 0.0f;
  return named_distance(layer, "loco_finish_", code, 6.0f);
}

bool crawl_layer_enable_check_neighbors(const info_node* layer) {
  return layer_param_int(layer, "enable_check_neighbors", 1) != 0;
}

// The held bit outweighs the permission. A null layer, or one of another class, has state 0 and so
// may not leap.
bool crawl_layer_may_leap(const info_node* layer) {
  const uint32_t state = swift_layer_state_word(layer);
  return (state & swift_layer_may_leap) != 0 && (state & swift_layer_leap_held) == 0;
}

int32_t crawl_layer_disallow_wall_leap(const info_node* layer) {
  return layer_param_int(layer, "locomotion_disallow_wall_leap", 0);
}

bool crawl_layer_has_simple_wall_external_trans(const info_node* layer) {
  return layer_param_int(layer, "has_simple_wall_external_trans", 0) != 0;
}

void crawl_layer_set_superleap_dest_is_ground(info_node* layer, uint8_t value) {
  layer_set_int(layer, "superleap_dest_is_ground", value);
}

void crawl_layer_set_current_leap_is_superleap(info_node* layer, uint8_t value) {
  layer_set_int(layer, "current_leap_is_superleap", value);
}

crawl_superleap_limits crawl_layer_superleap_limits(const info_node* layer) {
  // The values are matched to the result's fields by position, with the horizontal maximum ahead
  // of the minimum; swapping two lines would compile and silently exchange the limits.
  return {layer_param_float(layer, "superleap_min_step_distance", 5.0f),
          layer_param_float(layer, "superleap_pre_jump_distance", 2.5f),
          layer_param_float(layer, "superleap_max_horiz_distance", 70.0f),
          layer_param_float(layer, "superleap_min_horiz_distance", 10.0f),
          layer_param_float(layer, "superleap_max_vert_distance", 30.0f)};
}
