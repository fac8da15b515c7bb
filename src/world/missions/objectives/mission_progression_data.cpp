/*
 * Builds the tree of stages and objectives for a mission, changes its flags, scores and texts, and
 * turns the open objectives into lines on the heads-up display. Creation puts each object into its
 * owner's map under the next free id, and deletion runs down the same maps. Restarting an object
 * or setting an actual score goes through g_progression to a full rebuild of the lines, while
 * creating objects, setting texts and plain flag changes leave the display alone until the next
 * rebuild.
 */
#include "world/missions/objectives/mission_progression_data.h"

#include <new>

#include "resources/text/global_text_table.h"
#include "resources/text/localized_string_table.h"
#include "script/script_number.h"
#include "world/missions/objectives/mission_objective_text.h"
#include "world/missions/mission_hud.h"
#include "world/missions/objectives/objective_display.h"

namespace {

// Null until instance() is first called and again after destroy(). refresh_display() reads it
// directly, so a score change on an object outside any registry does not create one.
mission_progression_registry* g_progression = nullptr;

void refresh_display() {
  if (g_progression != nullptr) g_progression->refresh_objective_display();
}

// Allocation failure leaves the creation without an object (the caller
// stores nothing).
template <class T, class... A>
T* make(A&&... args) {
  // Also catches a bad_alloc thrown inside the constructor, for example by one of its strings; the
  // new expression then frees the object's memory itself.
  try {
    return new T(static_cast<A&&>(args)...);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

template <class M>
typename M::mapped_type find_in(const M& map, uint32_t id) {
  // operator[] would insert a null entry for an absent id, which would raise size() and so shift
  // the next id handed out.
  auto it = map.find(id);
  return it != map.end() ? it->second : nullptr;
}

}  // namespace

mission_progression_data::mission_progression_data(uint32_t data_id, bool required, bool autoactivated,
                                                   bool autocompleted, bool displayable)
    : id(data_id), flags(0), description("N/A") {
  // Required and autocompleted alone give 0x2 | 0x20 = 0x22. The failed, activated and completed
  // bits start clear, whatever the auto bits say.
  if (required) flags |= flag_required;
  if (autoactivated) flags |= flag_autoactivated;
  if (autocompleted) flags |= flag_autocompleted;
  if (displayable) flags |= flag_displayable;
}

mission_progression_data::~mission_progression_data() {
  // The destructor is virtual and each child deletes its own children in turn, so a whole subtree
  // goes with its top object.
  for (auto& [child_id, child] : children) delete child;
  children.clear();
}

void mission_progression_data::restart() {
  // The mask is 0x1 | 0x4 | 0x8 = 0xd, so flags of 0x1f become 0x12.
  flags &= ~(flag_failed | flag_activated | flag_completed);
  refresh_display();
}

mission_objective_data* mission_progression_data::create_child_data(bool required, bool autoactivated,
                                                                    bool autocompleted, bool displayable) {
  // The size is read before the insertion: with children 0 and 1 present the new one gets 2. A
  // failed allocation stores nothing, so the next call uses the same id again.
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

// A target of 0 makes the display show the short description without scores until
// init_tracking_scores() sets another target.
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
  // Repeats the base's mask instead of calling the base restart, which would refresh the display
  // once before the scores are reset and so count two refreshes for one restart.
  flags &= ~(flag_failed | flag_activated | flag_completed);
  actual_score = initial_score;
  awarded_points_a = 0.0f;
  awarded_points_b = 0.0f;
  refresh_display();
}

void mission_objective_data::set_description(int32_t text_id) {
  // The target score is worked into the text now, not when the text is shown. Set the scores
  // first: a later init_tracking_scores() leaves the stored text as it was.
  description = objective_text_of_id(text_id, target_score, "INVALID TEXT ID");
}

void mission_objective_data::set_short_description(int32_t text_id) {
  // This is the text the display lines use, but setting it does not refresh them.
  short_description = objective_text_of_id(text_id, target_score, "INVALID TEXT ID");
}

void mission_objective_data::set_actual_score(float value) {
  actual_score = value;
  refresh_display();
}

// The failure string is read from the text table once, here, and is empty if no table is set yet;
// a table set later does not change it.
mission_progression_registry::mission_progression_registry()
    : mission_name("N/A"),
      mission_description("N/A"),
      success_string("SUCCESS"),
      failure_string(global_text_table() != nullptr ? global_text_table()->get_string_by_index(346) : ""),
      display_sequence(0) {}

mission_progression_registry::~mission_progression_registry() {
  clear();
  // Covers a registry deleted directly instead of through destroy(), so that the next instance()
  // call does not return a dead pointer.
  if (g_progression == this) g_progression = nullptr;
}

mission_progression_registry* mission_progression_registry::instance() {
  if (g_progression == nullptr) g_progression = new (std::nothrow) mission_progression_registry();
  return g_progression;
}

void mission_progression_registry::destroy() {
  // Deleting null does nothing, so this may be called with no registry. Pointers taken from
  // instance() or from the maps are dead afterwards.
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
  // Counted apart from the stages, so stage 0 and global objective 0 can exist together.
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
  // Only the last strings and the two maps change here. The mission's name, its current strings,
  // display_sequence and override_checkpoint carry over, and the display is not refreshed.
  last_success_string = success_string;
  last_failure_string = failure_string;
  for (auto& [stage_id, s] : stages) delete s;
  stages.clear();
  for (auto& [objective_id, o] : global_objectives) delete o;
  global_objectives.clear();
}

namespace {


// Global text 931: a scored objective's line, "<description> <actual>/<target>"
// in the current language.
constexpr int32_t scored_line_text = 931;
constexpr float line_number = 10.0f;
constexpr float indent_per_level = 10.0f;
constexpr float required_size = 4.0f;
constexpr float optional_size = 3.0f;

// Yellow for required lines, orange for optional ones.
color32 line_colour(bool required) {
  color32 c;
  if (required) {
    c.b = 0x3f, c.g = 0xd0, c.r = 0xe6, c.a = 0xff;
  } else {
    c.b = 0x00, c.g = 0x7f, c.r = 0xff, c.a = 0xff;
  }
  return c;
}

// Completion is not tested here; add_objective_line() checks it separately. The pointer must not
// be null.
bool shown(const mission_progression_data* d) {
  return d->has_flag(mission_progression_data::flag_displayable) &&
         d->has_flag(mission_progression_data::flag_activated);
}

// Children are stored as base pointers, so the class is asked before the downcast. Null passes
// through, which lets lookup results be handed in directly.
const mission_objective_data* as_objective(const mission_progression_data* d) {
  return d != nullptr && d->is_mission_objective_data() ? static_cast<const mission_objective_data*>(d) : nullptr;
}

}  // namespace

void mission_progression_registry::refresh_objective_display() {
  ++display_refreshes_;
  // Without this removal every refresh would add the same objectives again below the old lines.
  mission_ui().remove_lines_of_kind(objective_line_kind);
  // Ids run from 0 without gaps, so the passes count up to each map's size,
  // taken once before the passes that use it.
  const uint32_t global_count = static_cast<uint32_t>(global_objectives.size());
  for (uint32_t i = 0; i < global_count; ++i) {
    const mission_objective_data* o = retrieve_global_objective_data(i);
    // Only the required bit is tested, because add_objective_line() drops objectives that are
    // hidden or completed.
    if (o != nullptr && o->has_flag(mission_progression_data::flag_required)) add_objective_line(o, 1, true);
  }
  const uint32_t stage_count = static_cast<uint32_t>(stages.size());
  // The objectives of the stages that are not completed, required or not.
  auto stage_pass = [&](bool required) {
    for (uint32_t s = 0; s < stage_count; ++s) {
      const mission_stage_data* stage = retrieve_stage_data(s);
      // Only completion hides a stage; a failed one keeps its lines.
      if (stage == nullptr || stage->has_flag(mission_progression_data::flag_completed)) continue;
      const uint32_t child_count = static_cast<uint32_t>(stage->children.size());
      for (uint32_t c = 0; c < child_count; ++c) {
        const mission_objective_data* o = as_objective(stage->retrieve_child_data(c));
        // The objective's own required bit picks the pass here, but only for direct children of a
        // stage. Deeper ones follow their parent.
        if (o != nullptr && o->has_flag(mission_progression_data::flag_required) == required && shown(o))
          add_objective_line(o, 1, required);
      }
    }
  };
  stage_pass(true);
  for (uint32_t i = 0; i < global_count; ++i) {
    const mission_objective_data* o = retrieve_global_objective_data(i);
    if (o != nullptr && !o->has_flag(mission_progression_data::flag_required) && shown(o))
      add_objective_line(o, 1, false);
  }
  stage_pass(false);
}

void mission_progression_registry::add_objective_line(const mission_objective_data* objective, uint32_t depth,
                                                      bool required) {
  // Returning before the recursion hides the whole subtree, even children that are themselves
  // open.
  if (objective == nullptr || !shown(objective) || objective->has_flag(mission_progression_data::flag_completed))
    return;
  mString text;
  // The comparison is exact: a target of 1.0001 takes the scored form and is shown as 1.
  if (objective->target_score == 0.0f || objective->target_score == 1.0f) {
    text = objective->short_description;
  } else {
    const localized_string_table* table = global_text_table();
    text = format_objective_line(table != nullptr ? table->get_string_by_index(scored_line_text) : "",
                                 objective->short_description.c_str(),
                                 script_number_to_int(objective->actual_score),
                                 script_number_to_int(objective->target_score));
  }
  objective_display_line line;
  // The buffer belongs to the local string and is gone when this function returns.
  line.text = text.c_str();
  line.number = line_number;
  line.kind = objective_line_kind;
  // Rises by one per added line and is not reset between refreshes, so two refreshes of four lines
  // use 0 to 3 and then 4 to 7.
  line.sequence = display_sequence;
  // Depth starts at 1, so top lines get 0 and a grandchild at depth 3 gets 20. Depth 0 would wrap
  // around, as it is unsigned.
  line.indent = static_cast<float>(depth - 1) * indent_per_level;
  line.size = required ? required_size : optional_size;
  line.colour = line_colour(required);
  mission_ui().add_line(&line);
  ++display_sequence;
  const uint32_t child_count = static_cast<uint32_t>(objective->children.size());
  for (uint32_t c = 0; c < child_count; ++c)
    add_objective_line(as_objective(objective->retrieve_child_data(c)), depth + 1, required);
}

mission_objective_data* mission_objective_data_from_handle(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  // static_cast checks nothing itself, so the class query must come first; a stage's handle gives
  // null here.
  return k != nullptr && k->is_mission_objective_data() ? static_cast<mission_objective_data*>(k) : nullptr;
}

mission_stage_data* mission_stage_data_from_handle(uint32_t handle) {
  keld_base* k = entity_from_handle(handle);
  return k != nullptr && k->is_mission_stage_data() ? static_cast<mission_stage_data*>(k) : nullptr;
}
