#pragma once
// The progress of the running mission as scripts describe it: stages (with a
// restart position and facing) and objectives (scores, flags, texts), nested
// under stages, under other objectives or directly under the mission as
// global objectives. Built at run time, addressed by scripts through entity
// handles, and owned by the process-wide mission_progression_registry,
// which the mission manager clears when a mission ends.
//
// Ids: a new object takes its parent's current number of children (of
// stages, of global objectives) as its id; nothing removes single objects,
// so ids run from 0 without gaps.

#include <cstdint>
#include <map>

#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "entity/model/keld_base.h"

class mission_progression_data : public keld_base {
 public:
  enum : uint32_t {
    flag_failed = 0x1,
    flag_required = 0x2,
    flag_activated = 0x4,
    flag_completed = 0x8,
    flag_displayable = 0x10,
    flag_autocompleted = 0x20,
    flag_autoactivated = 0x40,
  };

  static constexpr uint32_t mash_class_hash = mash_name_hash("mission_progression_data");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(mission_progression_data); }

  // Flags from the true arguments: required 0x2, autoactivated 0x40,
  // autocompleted 0x20, displayable 0x10; description "N/A".
  mission_progression_data(uint32_t id, bool required, bool autoactivated, bool autocompleted, bool displayable);
  // Deletes every child first.
  ~mission_progression_data() override;

  bool is_mission_progression_data() const override { return true; }

  // Clears failed, activated and completed (required, displayable and the
  // auto bits stay); children are not restarted. Then the registry's display
  // is refreshed.
  virtual void restart();
  // From a text id; the base and the stage keep their text.
  virtual void set_description(int32_t text_id) {}
  virtual void set_short_description(int32_t text_id) {}

  void set_flag(uint32_t bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
  bool has_flag(uint32_t bit) const { return (flags & bit) != 0; }

  // A new objective under this one (id = current number of children).
  class mission_objective_data* create_child_data(bool required, bool autoactivated, bool autocompleted,
                                                  bool displayable);
  bool has_child_data(uint32_t child_id) const { return children.count(child_id) != 0; }
  // Null when absent; adds nothing.
  mission_progression_data* retrieve_child_data(uint32_t child_id) const;

  uint32_t id;
  uint32_t flags;
  mString description;
  std::map<uint32_t, mission_progression_data*> children;  // owned
};

class mission_stage_data : public mission_progression_data {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("mission_stage_data");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(mission_stage_data); }

  // Required, displayable and both auto bits (flags 0x72).
  mission_stage_data(uint32_t id, const vector3d& restart_position, const vector3d& facing_direction);
  bool is_mission_stage_data() const override { return true; }

  void set_restart_data(const vector3d& position, const vector3d& facing) {
    restart_position = position;
    facing_direction = facing;
  }

  vector3d facing_direction;
  vector3d restart_position;
};

class mission_objective_data : public mission_progression_data {
 public:
  static constexpr uint32_t mash_class_hash = mash_name_hash("mission_objective_data");
  uint32_t get_class_hash() const override { return mash_class_hash; }
  uint32_t get_size() const override { return sizeof(mission_objective_data); }

  mission_objective_data(uint32_t id, bool required, bool autoactivated, bool autocompleted, bool displayable);
  bool is_mission_objective_data() const override { return true; }

  // Also actual := initial and both awarded points 0 (the awarded flag stays).
  void restart() override;
  // The objective text of the id: "INVALID TEXT ID" for -1, else the
  // localised text with "%d"/"%f" showing the target score.
  void set_description(int32_t text_id) override;
  void set_short_description(int32_t text_id) override;

  void set_required(bool on) { set_flag(flag_required, on); }
  void set_displayable(bool on) { set_flag(flag_displayable, on); }
  void set_autocompleted(bool on) { set_flag(flag_autocompleted, on); }
  void set_autoactivated(bool on) { set_flag(flag_autoactivated, on); }

  void init_tracking_scores(float initial, float target) {
    initial_score = actual_score = initial;
    target_score = target;
  }
  void set_awarded_points(float a, float b, bool flag) {
    awarded_points_a = a;
    awarded_points_b = b;
    awarded_flag = flag ? 1 : 0;
  }
  // actual := value; the display is refreshed.
  void set_actual_score(float value);

  float awarded_points_a;
  float initial_score;
  float actual_score;
  float target_score;
  float awarded_points_b;
  uint8_t awarded_flag;
  mString short_description;
};

class mission_progression_registry {
 public:
  // Made on first use.
  static mission_progression_registry* instance();
  static void destroy();
  virtual ~mission_progression_registry();

  // New stage / global objective (id = current count); null when the
  // allocation failed.
  mission_stage_data* create_stage_data(const vector3d& restart_position, const vector3d& facing_direction);
  mission_objective_data* create_global_objective_data(bool required, bool autoactivated, bool autocompleted,
                                                       bool displayable);

  bool has_stage_data(uint32_t id) const { return stages.count(id) != 0; }
  mission_stage_data* retrieve_stage_data(uint32_t id) const;
  bool has_global_objective_data(uint32_t id) const { return global_objectives.count(id) != 0; }
  mission_objective_data* retrieve_global_objective_data(uint32_t id) const;

  // At a mission's end: the last success and failure strings keep the
  // current ones, then every stage and global objective is destroyed (ids
  // start at 0 again).
  void clear();

  // Rebuilds the objective lines of the heads-up display after a change
  // (objective_display.h): every objective line is removed, then the open
  // objectives are offered in four passes: required global objectives,
  // required objectives of stages not completed, then the optional ones of
  // both. Each refresh is counted.
  void refresh_objective_display();
  // One line for an objective that is displayable, activated and not
  // completed, then its children one level deeper with the same required
  // look (a child's own required bit does not matter here).
  void add_objective_line(const mission_objective_data* objective, uint32_t depth, bool required);
  uint32_t display_refreshes() const { return display_refreshes_; }

  std::map<uint32_t, mission_stage_data*> stages;                   // owned
  std::map<uint32_t, mission_objective_data*> global_objectives;    // owned
  mString mission_name;
  mString mission_description;
  mString success_string;
  mString failure_string;
  mString last_success_string;
  mString last_failure_string;
  uint32_t display_sequence;
  // A checkpoint a restart is told to use instead of the saved one; 0 when
  // none is asked for.
  int32_t override_checkpoint = 0;

 private:
  mission_progression_registry();
  uint32_t display_refreshes_ = 0;
};

// The objective of a script handle, or null when the handle no longer
// resolves to one.
mission_objective_data* mission_objective_data_from_handle(uint32_t handle);
// The stage of a script handle, or null.
mission_stage_data* mission_stage_data_from_handle(uint32_t handle);
