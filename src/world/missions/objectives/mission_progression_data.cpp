#include "world/missions/objectives/mission_progression_data.h"

#include <new>

#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "world/missions/objectives/mission_objective_text.h"

namespace {

mission_progression_registry* g_progression = nullptr;

void refresh_display() {
  if (g_progression != nullptr) g_progression->refresh_objective_display();
}

// Allocation failure leaves the creation without an object (the caller
// stores nothing).
template <class T, class... A>
T* make(A&&... args) {
  try {
    return new T(static_cast<A&&>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <class M>
typename M::mapped_type find_in(const M& map, uint32_t id) {
  auto it = map.find(id);
  return it != map.end() ? it->second : nullptr;
}

}  // namespace

mission_progression_data::mission_progression_data(uint32_t data_id, bool required, bool autoactivated,
                                                   bool autocompleted, bool displayable)
    : id(data_id), flags(0), description("N/A") {
  if (required) flags |= flag_required;
  if (autoactivated) flags |= flag_autoactivated;
  if (autocompleted) flags |= flag_autocompleted;
  if (displayable) flags |= flag_displayable;
}

mission_progression_data::~mission_progression_data() {
  for (auto& [child_id, child] : children) delete child;
  children.clear();
}

void mission_progression_data::restart() {
  flags &= ~(flag_failed | flag_activated | flag_completed);
  refresh_display();
}

mission_objective_data* mission_progression_data::create_child_data(bool required, bool autoactivated,
                                                                    bool autocompleted, bool displayable) {
  uint32_t child_id = static_cast<uint32_t>(children.size());
  auto* child = make<mission_objective_data>(child_id, required, autoactivated, autocompleted, displayable);
  if (child != nullptr) children[child_id] = child;
  return child;
}

mission_progression_data* mission_progression_data::retrieve_child_data(uint32_t child_id) const {
  return find_in(children, child_id);
}

mission_stage_data::mission_stage_data(uint32_t data_id, const vector3d& position, const vector3d& facing)
    : mission_progression_data(data_id, true, true, true, true), facing_direction(facing), restart_position(position) {}

mission_objective_data::mission_objective_data(uint32_t data_id, bool required, bool autoactivated,
                                               bool autocompleted, bool displayable)
    : mission_progression_data(data_id, required, autoactivated, autocompleted, displayable),
      awarded_points_a(0.0f),
      initial_score(0.0f),
      actual_score(0.0f),
      target_score(0.0f),
      awarded_points_b(0.0f),
      awarded_flag(0),
      short_description("N/A") {}

void mission_objective_data::restart() {
  flags &= ~(flag_failed | flag_activated | flag_completed);
  actual_score = initial_score;
  awarded_points_a = 0.0f;
  awarded_points_b = 0.0f;
  refresh_display();
}

void mission_objective_data::set_description(int32_t text_id) {
  description = objective_text_of_id(text_id, target_score, "INVALID TEXT ID");
}

void mission_objective_data::set_short_description(int32_t text_id) {
  short_description = objective_text_of_id(text_id, target_score, "INVALID TEXT ID");
}

void mission_objective_data::set_actual_score(float value) {
  actual_score = value;
  refresh_display();
}

mission_progression_registry::mission_progression_registry()
    : mission_name("N/A"),
      mission_description("N/A"),
      success_string("SUCCESS"),
      failure_string(global_text_table() != nullptr ? global_text_table()->get_string_by_index(346) : ""),
      display_sequence(0) {}

mission_progression_registry::~mission_progression_registry() {
  clear();
  if (g_progression == this) g_progression = nullptr;
}

mission_progression_registry* mission_progression_registry::instance() {
  if (g_progression == nullptr) g_progression = new (std::nothrow) mission_progression_registry();
  return g_progression;
}

void mission_progression_registry::destroy() {
  delete g_progression;
  g_progression = nullptr;
}

mission_stage_data* mission_progression_registry::create_stage_data(const vector3d& position, const vector3d& facing) {
  uint32_t stage_id = static_cast<uint32_t>(stages.size());
  auto* s = make<mission_stage_data>(stage_id, position, facing);
  if (s != nullptr) stages[stage_id] = s;
  return s;
}

mission_objective_data* mission_progression_registry::create_global_objective_data(bool required, bool autoactivated,
                                                                                   bool autocompleted,
                                                                                   bool displayable) {
  uint32_t objective_id = static_cast<uint32_t>(global_objectives.size());
  auto* o = make<mission_objective_data>(objective_id, required, autoactivated, autocompleted, displayable);
  if (o != nullptr) global_objectives[objective_id] = o;
  return o;
}

mission_stage_data* mission_progression_registry::retrieve_stage_data(uint32_t stage_id) const {
  return find_in(stages, stage_id);
}

mission_objective_data* mission_progression_registry::retrieve_global_objective_data(uint32_t objective_id) const {
  return find_in(global_objectives, objective_id);
}

void mission_progression_registry::clear() {
  last_success_string = success_string;
  last_failure_string = failure_string;
  for (auto& [stage_id, s] : stages) delete s;
  stages.clear();
  for (auto& [objective_id, o] : global_objectives) delete o;
  global_objectives.clear();
}

void mission_progression_registry::refresh_objective_display() { ++display_refreshes_; }

mission_objective_data* mission_objective_data_from_handle(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_mission_objective_data() ? static_cast<mission_objective_data*>(k) : nullptr;
}

mission_stage_data* mission_stage_data_from_handle(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_mission_stage_data() ? static_cast<mission_stage_data*>(k) : nullptr;
}
