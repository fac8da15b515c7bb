#include "world/peds/street_wreckage.h"

#include <cmath>
#include <vector>

#include "ai/traffic/road/road_network.h"
#include "ai/traffic/road/traffic_lanes.h"
#include "core/math/vector3d.h"
#include "core/strings/string_hash.h"
#include "entity/scene_entity_container.h"
#include "entity/handles/entity_handle.h"
#include "entity/handles/entity_id.h"
#include "entity/model/entity_base.h"
#include "entity/model/services/game_state.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"
#include "resources/packs/resource_context.h"
#include "world/peds/spawn_tables/regions/region_spawn_manager.h"
#include "world/peds/spawn_tables/placement/spawn_placement.h"
#include "world/peds/spawn_tables/placement/spawn_zone_registries.h"
#include "world/streaming/regions/region.h"

namespace {

constexpr uint32_t act_pack_partition = 9;
constexpr float car_spacing = 10.0f;
constexpr float debris_spacing = 40.0f;
constexpr float junction_spacing = 40.0f;
// Roads lie this far below the vertices of the road network.
constexpr float road_sink = 0.2f;
// A car this close to a lane's end would stand in the junction.
constexpr float lane_end_clearance_sq = 25.0f;
// Below this horizontal length a segment has no direction to lay cars along.
constexpr float shortest_segment = 1e-4f;

const vector3d world_up(0.0f, 1.0f, 0.0f);

// The region's area as the lanes were filed by it: its bounds in the ground
// plane (lanes lie under the floor of its box), and its place in the world's
// table, which names its lane list.
struct region_area {
  region_bounds_index bounds;
  bool contains(const vector3d& p) const {
    return p.x >= bounds.min.x && p.x <= bounds.max.x && p.z >= bounds.min.z && p.z <= bounds.max.z;
  }
};

worldly_pack_slot* act_three_pack_slot() {
  worldly_pack_slot* slot = resource_partition_first_slot(act_pack_partition);
  if (slot == nullptr || slot->state != pack_slot_loaded) return nullptr;
  return slot->key.name == compute_string_hash("ACT3") ? slot : nullptr;
}

vector3d position_of(const matrix4x4& m) { return vector3d(m.m[3][0], m.m[3][1], m.m[3][2]); }

// The length of a corner curve, over eight chords.
float curve_span(const road_node_state& curve) {
  float span = 0.0f;
  vector3d previous = corner_curve_evaluate(curve, 0.0f);
  for (int i = 1; i <= 8; ++i) {
    const vector3d next = corner_curve_evaluate(curve, static_cast<float>(i) / 8.0f);
    span += vector3d_distance(previous, next);
    previous = next;
  }
  return span;
}

class region_wreckage_layout {
 public:
  region_wreckage_layout(const wreckage_table& table, const region_area& area, const region_lane_list& lanes,
                         region_wreckage_record& record)
      : table_(table), area_(area), lanes_(lanes), record_(record) {}

  void run() {
    // One pass per road segment: a run of lanes of the same segment in the
    // list gives only its first position.
    std::vector<uint32_t> kept;
    const road_segment* previous = nullptr;
    for (uint32_t i = 0; i < lanes_.count; ++i) {
      const road_segment* s = segment_at(i);
      if (s == nullptr) continue;
      if (s != previous) kept.push_back(i);
      previous = s;
    }
    for (uint32_t position : kept) lay_segment(position);
  }

 private:
  const road_segment* segment_at(uint32_t position) const {
    const traffic_lane* lane = traffic_lane_at(static_cast<int32_t>(lanes_.first[position]));
    return lane != nullptr ? lane->segment : nullptr;
  }

  float draw() { return middle_square_next(seed_); }

  void lay_segment(uint32_t position) {
    const road_segment* g = segment_at(position);
    vector3d a, b;
    if (!road_segment_points(g, a, b)) return;
    a.y -= road_sink;
    b.y -= road_sink;
    const vector3d d = vector3d_sub(b, a);
    if (!(std::sqrt(d.x * d.x + d.z * d.z) >= shortest_segment)) return;
    const float length = d.length();
    const vector3d unit = vector3d_scale(d, 1.0f / length);
    const road_profile* profile = road_network_profile(g);
    const float width = profile != nullptr ? profile->road_width : 0.0f;

    const int32_t cars = static_cast<int32_t>(length / car_spacing);
    for (int32_t k = 0; k < cars; ++k) {
      if (!(draw() > 0.6f)) continue;
      const vector3d side = vector3d_unit(vector3d_cross(d, world_up));
      const float offset = draw() > 0.5f ? width * 0.75f : width * 0.75f * -1.0f;
      vector3d p = vector3d_add_scaled(a, unit, car_spacing * static_cast<float>(k));
      p = vector3d_add_scaled(p, unit, car_spacing * 0.5f);
      p = vector3d_add_scaled(p, side, offset);
      matrix4x4 transform;
      random_placement_matrix(transform, unit, p, 1.0f, seed_);
      // A dropped car leaves the sequence where it is: the extra draw below
      // belongs only to the cars handed to the pick.
      if (near_lane_end(position, g, p) || !area_.contains(p)) continue;
      wreckage_pick_and_create(table_.cars(), transform, seed_, record_);
      draw();
    }

    const int32_t debris = static_cast<int32_t>(length / debris_spacing);
    for (int32_t k = 0; k < debris; ++k) {
      if (!(draw() > 0.3f)) continue;
      vector3d p = vector3d_add_scaled(a, unit, debris_spacing * static_cast<float>(k));
      p = vector3d_add_scaled(p, unit, debris_spacing * 0.5f);
      matrix4x4 transform;
      random_placement_matrix(transform, unit, p, 0.5f, seed_);
      if (area_.contains(p)) wreckage_pick_and_create(table_.debris(), transform, seed_, record_);
    }

    lay_junctions(g, width);
  }

  // The side flags: bit 0 a corner node is missing at one end, bit 1 the
  // side is closed. Each open side's lanes run into one end (direction 0
  // into end a, 1 into end b), and the corner node there on that side holds
  // the curve of the turn out of this segment into the next.
  void lay_junctions(const road_segment* g, float width) {
    const uint8_t f0 = g->side_flags[0], f1 = g->side_flags[1];
    if ((f0 & road_segment::side_open) != 0 || (f1 & road_segment::side_open) != 0) return;
    if ((f0 & road_segment::side_closed) != 0 && (f1 & road_segment::side_closed) != 0) return;
    if (!(width > 0.0f)) return;
    for (uint32_t end = 0; end < 2; ++end) {
      if ((g->side_flags[end] & road_segment::side_closed) != 0) continue;
      const road_node_state* curve = road_node_get_state(g->node[end][end]);
      if (curve == nullptr) continue;
      const int32_t samples = static_cast<int32_t>(curve_span(*curve) / junction_spacing);
      for (int32_t k = 0; k < samples; ++k) {
        if (!(draw() > 0.85f)) continue;
        const float n = static_cast<float>(samples);
        vector3d p = corner_curve_evaluate(*curve, (static_cast<float>(k) + 0.5f) / n);
        p.y -= road_sink;
        const vector3d along = vector3d_sub(corner_curve_evaluate(*curve, static_cast<float>(k + 1) / n),
                                            corner_curve_evaluate(*curve, static_cast<float>(k) / n));
        matrix4x4 transform;
        random_placement_matrix(transform, along, p, 0.1f, seed_);
        if (area_.contains(p)) wreckage_pick_and_create(table_.cars(), transform, seed_, record_);
      }
    }
  }

  // Whether p lies within 5 m of an end of a lane of segment g listed at or
  // after the position.
  bool near_lane_end(uint32_t position, const road_segment* g, const vector3d& p) const {
    for (uint32_t j = position; j < lanes_.count; ++j) {
      const traffic_lane* lane = traffic_lane_at(static_cast<int32_t>(lanes_.first[j]));
      if (lane == nullptr || lane->segment != g) continue;
      if (vector3d_length_squared(vector3d_sub(p, lane->start)) < lane_end_clearance_sq) return true;
      if (vector3d_length_squared(vector3d_sub(p, lane->end)) < lane_end_clearance_sq) return true;
    }
    return false;
  }

  const wreckage_table& table_;
  const region_area& area_;
  const region_lane_list lanes_;
  region_wreckage_record& record_;
  uint32_t seed_ = wreckage_seed;
};

}  // namespace

void build_wreckage_table(wreckage_table& table) {
  const struct {
    float chance;
    const char* model;
    const char* companion;
  } rows[2 * wreckage_group_size] = {
      {0.7f, "v_sedan_dmg00", "act03_dmgCar_ashPile"},
      {0.1f, "v_sedan_dmg03", "act03_dmgCar_ashPile"},
      {0.2f, "v_truck_dmg00", "act03_dmgCar_ashPile"},
      {0.0f, "", ""},
      {0.0f, "", ""},
      {0.4f, "act03_debrisNorthA", ""},
      {0.3f, "act03_debrisSouthA", ""},
      {0.3f, "act03_debrisSouthB", ""},
      {0.0f, "", ""},
      {0.0f, "", ""},
  };
  for (uint32_t i = 0; i < 2 * wreckage_group_size; ++i) {
    table.entries[i].chance = rows[i].chance;
    table.entries[i].model = rows[i].model;
    table.entries[i].companion = rows[i].companion;
  }
}

void wreckage_pick_and_create(const wreckage_table_entry* group, const matrix4x4& transform, uint32_t& seed,
                              region_wreckage_record& record) {
  const float r = middle_square_next(seed);
  if (debris_zones_contain(position_of(transform))) return;
  float sum = 0.0f;
  for (uint32_t i = 0; i < wreckage_group_size; ++i) {
    const wreckage_table_entry& entry = group[i];
    sum += entry.chance;
    if (!(sum > r)) continue;
    if (record.entities == nullptr) record.entities = new std::vector<uint32_t>();
    for (const mString* name : {&entry.model, &entry.companion}) {
      if (name->empty()) continue;
      entity_base* e =
          world_create_entity_by_name(g_game_state.world_entities, compute_string_hash(name->c_str()), 0);
      if (e == nullptr) continue;
      e->set_rel_po(transform);
      record.entities->push_back(e->handle);
    }
    return;
  }
}

void place_region_wreckage(region* r) {
  if (r == nullptr) return;
  const uint32_t name_hash = compute_string_hash(r->name.c_str());
  if (name_hash == compute_string_hash("Q16") || name_hash == compute_string_hash("Q15")) return;
  wreckage_table table;
  build_wreckage_table(table);
  worldly_pack_slot* act_pack = act_three_pack_slot();
  if (act_pack == nullptr) return;
  // Every wreck belongs to the act's pack: it goes when the act does.
  resource_context_scope context(act_pack);
  region_wreckage_record& record = region_wreckage_find_or_add(name_hash);
  region_area area;
  region_bounds_and_index(area.bounds, r);
  // A region outside the world's table has no lane list.
  region_lane_list lanes{0, nullptr};
  if (area.bounds.index >= 0) lanes = traffic_region_lanes(static_cast<uint32_t>(area.bounds.index));
  region_wreckage_layout(table, area, lanes, record).run();
}

void place_wreckage_in_all_regions() {
  region_spawn_manager* spawn = g_region_spawn_manager;
  if (spawn == nullptr) return;
  for (region* r : spawn->entry_region)
    if (r != nullptr) place_region_wreckage(r);
}

void clear_region_wreckage(region* r) {
  if (r == nullptr) return;
  const uint32_t name_hash = compute_string_hash(r->name.c_str());
  for (region_wreckage_record& record : region_wreckage_records()) {
    if (record.region_name_hash != name_hash || record.entities == nullptr) continue;
    for (uint32_t handle : *record.entities)
      if (entity_base* e = entity_base_from_handle(handle)) scene_entity_world().destroy_entity(e);
    delete record.entities;
    record.entities = nullptr;
  }
}
