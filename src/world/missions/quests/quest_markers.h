#pragma once
// The map markers of the quest givers: a finger-of-god marker with a radar
// icon over a giver who offers a quest (state 2) or awaits a turn-in
// (state 8), rebuilt only when the giver's computed state changes and moved
// after its giver every frame; the entity trackers' quest-target flags; and
// the quest texts taken from the localised table.
//
// The markers, trackers, radar and the localised table are the interface's,
// reached through mission_ui (world/missions/mission_manager_hooks.h); the defaults
// record the calls and make no marker.

#include <cstdint>
#include <string>

#include "core/base/service_table.h"
#include "core/math/vector3d.h"
#include "core/strings/mstring.h"
#include "world/objects/finger_of_god.h"

class quest_manager;
struct quest_descriptor;
struct quest_giver_descriptor;

// The markers and trackers are reached through mission_ui
// (world/objects/finger_of_god.h).

// Marker states: the low byte holds the state, the flag says nothing is
// pending with the giver.
constexpr uint32_t giver_marker_none = 1;
constexpr uint32_t giver_marker_offers = 2;
constexpr uint32_t giver_marker_active = 4;
constexpr uint32_t giver_marker_turn_in = 8;
constexpr uint32_t giver_marker_nothing_pending = 0x20000000u;

// Owned through the giver descriptor's marker_record. The marker is kept by
// handle and resolved at each use: a marker the interface dropped counts as
// none.
struct quest_giver_marker {
  std::string label;
  uint32_t marker = 0;
};

// The state the quests give the giver named `giver` (empty table: 1 with the
// nothing-pending flag).
uint32_t compute_quest_giver_marker_state(const quest_manager& qm, const std::string& giver);
// Recomputes one giver's marker: a state that did not change leaves it in
// place; a change destroys the old marker and makes a new one for exactly 2
// or 8. An empty name or one the list does not hold does nothing.
void update_quest_giver_marker(quest_manager& qm, const char* giver);
// A new marker record for state 2 or 8, or null: special givers, no spawn
// table manager or no giver record make none.
quest_giver_marker* make_quest_giver_marker(quest_giver_descriptor* giver, uint32_t state);
// The giver's marker removed from the radar and its record freed.
void destroy_quest_giver_marker(quest_giver_descriptor* giver);
// Every marker made again from the stored states (after a load).
void rebuild_quest_giver_markers(quest_manager& qm);
// The frame's step: each live marker moves to its giver plus the offset and
// an active one's point of interest is switched on.
void follow_quest_giver_markers(quest_manager& qm);
// The quest-target flag of every tracker, or of one: set when a name of the
// tracker is an objective name of an active, shown, non-series quest.
void mark_quest_target_trackers(const quest_manager& qm);
void mark_quest_target_tracker(const quest_manager& qm, int32_t tracker);

// A non-empty text taken as a key and replaced by its localised text when
// the table holds one.
void localize_text(mString& text);
// The descriptor's texts localised in place, once (its texts-localized byte).
void localize_quest_texts(quest_descriptor* desc);
