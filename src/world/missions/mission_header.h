#pragma once
// A mission header: one instance of the script class
// "mission_header_instance_base" in the world's mission executable, whose
// member block says where the mission is offered, when, to whom and what
// follows it. The manager reads the block where the script laid it out and
// writes a few words of it back (the flags, the child, the sequence number
// and the list index), so the offsets below are the script class's layout.
//
// The visitors walk the executable's instances through the script machine's
// own walk (script_executable::visit); each accepts the header class only.

#include <cstddef>
#include <cstdint>

#include "core/math/vector3d.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"

class mission_manager;

inline constexpr const char* mission_header_class_name = "mission_header_instance_base";
inline constexpr const char* mission_district_class_name = "mission_district_instance_base";
inline constexpr const char* mission_generated_header_name = "internal_generated_script_header";

// Bits of the header's flag word.
enum mission_header_flag : uint32_t {
  mh_child = 1u << 0,             // set by the fix-up
  mh_parent_allows = 1u << 1,     // the parent's state lets the child be offered
  mh_one_time_map = 1u << 2,
  mh_requires_missions = 1u << 3, // the requirements index "gv_missions"
  mh_start_point = 1u << 4,       // starts when the hero walks into its radius
  mh_requires_upgrades = 1u << 5, // the requirements index "gv_upgrades"
  mh_one_time_start_point = 1u << 7,
  mh_below_height = 1u << 10,     // only while the hero is lower than -10
  mh_above_height = 1u << 11,     // only while the hero is at -10 or higher
  mh_clock_window = 1u << 12,
  mh_queue_at_once = 1u << 14,
  mh_always_listed = 1u << 15,
  mh_withdraw_unfiled = 1u << 16,
  mh_filed = 1u << 17,            // in one of the lists or the queue
  mh_offer_query = 1u << 22,
  mh_keep_black_screen = 1u << 24,
  mh_wait_leave_area = 1u << 26,
  mh_exempt_last_mission = 1u << 27,
  mh_counts_mission = 1u << 30,
  mh_counts_activity = 1u << 31,
};

// The height that bits 10 and 11 compare the hero's with.
inline constexpr float mission_header_height_limit = -10.0f;
inline constexpr int32_t mission_header_requirement_count = 6;

struct mission_header_data {
  vector3d position;           // @0
  uint8_t unread12[16];        // @12
  float script_index;          // @28, used truncated
  uint32_t unread32;           // @32
  const char* name;            // @36 the mission's executable and pack name
  const char* district_script; // @40 the district executable with its district instance
  uint8_t unread44[8];         // @44
  // @52: the follow-up header's name as the script wrote it, replaced at
  // load by that header's instance (null when none matches).
  union {
    const char* child_name;
    script_instance* child;
  };
  uint32_t sequence_number;    // @56 a u32 in the script's f32 slot
  uint32_t flags;              // @60
  float requirements[mission_header_requirement_count];  // @64, ended by the first 0.0
  float unused88[4];           // @88
  float radius;                // @104
  uint32_t window_start;       // @108 clock seconds since midnight
  uint32_t window_end;         // @112
  int32_t list_index;          // @116 its entry in eligible_list
};
static_assert(sizeof(void*) == 4, "the header block holds 4-byte pointers");
static_assert(offsetof(mission_header_data, position) == 0);
static_assert(offsetof(mission_header_data, script_index) == 28);
static_assert(offsetof(mission_header_data, name) == 36);
static_assert(offsetof(mission_header_data, district_script) == 40);
static_assert(offsetof(mission_header_data, child_name) == 52);
static_assert(offsetof(mission_header_data, sequence_number) == 56);
static_assert(offsetof(mission_header_data, flags) == 60);
static_assert(offsetof(mission_header_data, requirements) == 64);
static_assert(offsetof(mission_header_data, radius) == 104);
static_assert(offsetof(mission_header_data, window_start) == 108);
static_assert(offsetof(mission_header_data, window_end) == 112);
static_assert(offsetof(mission_header_data, list_index) == 116);
static_assert(sizeof(mission_header_data) == 120);

// The block of a header instance; null for a null instance or one whose
// member block is too small to hold it.
inline mission_header_data* mission_header_of(const script_instance* instance) {
  if (instance == nullptr) return nullptr;
  return reinterpret_cast<mission_header_data*>(instance->member(0, sizeof(mission_header_data)));
}

inline int32_t mission_header_script_index(const mission_header_data& h) { return static_cast<int32_t>(h.script_index); }

// True when a header with these flags may be offered at the clock second
// (bit 12: inside its window, which may run over midnight; both ends count).
bool mission_header_in_window(const mission_header_data& h, uint32_t clock_seconds);

// Walks the instances of a script executable. accept says whether an
// object's instances are visited; visit answers 0 to go on, 1 to skip the
// rest of that object's instances and 2 to stop the whole walk.
class script_instance_visitor : public script_executable_visitor {
 public:
  virtual ~script_instance_visitor() = default;
  virtual bool accept(script_object* object) { return object != nullptr; }
  virtual uint32_t visit(script_instance* instance) {
    (void)instance;
    return 2;
  }
  void walk(script_executable* executable) {
    if (executable != nullptr) executable->visit(*this);
  }

 private:
  bool visit_object(script_object* object) final { return accept(object); }
  int32_t visit_instance(script_object* object, script_instance* instance) final {
    (void)object;
    return static_cast<int32_t>(visit(instance));
  }
};

// The accept the header visitors share: the object is the header class.
class mission_header_visitor : public script_instance_visitor {
 public:
  explicit mission_header_visitor(mission_manager& m) : manager(m) {}
  bool accept(script_object* object) override;

 protected:
  mission_manager& manager;
};

// Collects the headers that may be offered now (and queues bit-14 ones).
class eligible_mission_visitor final : public mission_header_visitor {
 public:
  eligible_mission_visitor(mission_manager& m, const vector3d& hero, int32_t offer)
      : mission_header_visitor(m), hero_position(hero), offer_value(offer) {}
  uint32_t visit(script_instance* instance) override;

  vector3d hero_position;
  int32_t offer_value;
};

// Counts the headers that are missions (bit 30) and activities (bit 31),
// and those of each done at least once.
class tally_mission_and_activity_member_visitor final : public mission_header_visitor {
 public:
  using mission_header_visitor::mission_header_visitor;
  uint32_t visit(script_instance* instance) override;

  int32_t missions = 0;
  int32_t missions_done = 0;
  int32_t activities = 0;
  int32_t activities_done = 0;
};

// Files the always-listed headers at load.
class fixup_mission_header_visitor final : public mission_header_visitor {
 public:
  using mission_header_visitor::mission_header_visitor;
  uint32_t visit(script_instance* instance) override;
};

// Replaces each child name by the child's instance.
class fixup_mission_header_children_visitor final : public mission_header_visitor {
 public:
  using mission_header_visitor::mission_header_visitor;
  uint32_t visit(script_instance* instance) override;
};
