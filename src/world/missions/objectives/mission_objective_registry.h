#pragma once
// Numbered objective records, kept per owning mission script for scripts
// that track objectives by number: register, unregister, set the actual
// value, complete. Records outlive their mission: when it terminates, the
// completed ones are marked as belonging to a finished mission and stay until
// a script unregisters them.

#include <cstdint>
#include <list>

#include "core/strings/mstring.h"

struct mission_objective_record {
  enum : int32_t { open = 0, complete = 1, complete_mission_over = 2 };

  // An open record: initial starts equal to actual, and the text is made
  // from text_id at once so the record never shows an unformatted line.
  mission_objective_record(uint32_t id, int32_t text_id, float target, float actual, uint8_t reserved);
  // Every field is copied; the text as its own copy.
  mission_objective_record(const mission_objective_record&) = default;
  mission_objective_record& operator=(const mission_objective_record&) = default;

  int32_t state;
  float target;    // the value that completes the record
  float actual;
  uint8_t reserved;
  float initial;   // restored when completion is withdrawn
  uint32_t id;     // chosen by the script
  mString text;    // formatted from text_id
  int32_t text_id; // -1: none

  // The text of text_id with "%d"/"%f" showing the target; "N/A" for -1.
  const mString& format_text();
};

struct mission_objective_owner {
  uint32_t owner;  // the owning mission script's index
  std::list<mission_objective_record> records;  // ascending id
};

class mission_objective_registry {
 public:
  // Made on first use; attaches its "MISSION_LAUNCHED" and
  // "MISSION_TERMINATED" callbacks.
  static mission_objective_registry* instance();
  // Deletes the registry (shut-down, tests).
  static void destroy();

  virtual ~mission_objective_registry();
  mission_objective_registry(const mission_objective_registry&) = delete;
  mission_objective_registry& operator=(const mission_objective_registry&) = delete;

  // A new open record (target 1.0, actual and initial 0.0, its text
  // formatted). False when the owner is 0, the id or the text id is -1, or
  // the owner holds that id already.
  bool register_objective(uint32_t owner, uint32_t id, int32_t text_id);
  bool unregister_objective(uint32_t owner, uint32_t id);

  mission_objective_owner* find_group(uint32_t owner);
  mission_objective_record* find_in_group(mission_objective_owner* group, uint32_t id);
  mission_objective_record* find(uint32_t owner, uint32_t id);

  bool is_registered(uint32_t owner, uint32_t id);
  bool is_complete(uint32_t owner, uint32_t id);
  float get_actual(uint32_t owner, uint32_t id);
  // actual := value; an open record whose actual then equals its target
  // (exactly) completes. False when there is no such record.
  bool set_actual(uint32_t owner, uint32_t id, float value);
  // target := value; an open record whose actual equals it completes; the
  // text is formatted again.
  bool set_target(uint32_t owner, uint32_t id, float value);
  // on: an open record completes with actual := target. off: a completed one
  // reopens with actual := initial.
  bool set_complete(uint32_t owner, uint32_t id, bool on);

  // Removes every record of the owner (the end of its mission); the
  // mission events never remove.
  void remove_owner(uint32_t owner);

  // Every record of the group in state 1 goes to state 2.
  void promote_group(mission_objective_owner* group);

  // The two mission events: "MISSION_LAUNCHED" makes the running script the
  // current owner; "MISSION_TERMINATED" promotes its completed records and
  // clears the current owner.
  void on_mission_event(uint32_t event_id);

  uint32_t current_owner() const { return current_owner_; }
  const std::list<mission_objective_owner>& groups() const { return groups_; }

 private:
  mission_objective_registry();

  uint32_t current_owner_ = 0;
  std::list<mission_objective_owner> groups_;
  uint32_t launched_callback_ = 0;
  uint32_t terminated_callback_ = 0;
};

// The owner of a script call: the running mission script's index while a
// mission runs (and remembered); outside a mission the remembered one, or the
// index fetched again when none is remembered.
uint32_t mission_objective_call_owner();
// Forgets the remembered owner (tests, new session).
void mission_objective_forget_owner();
