#pragma once
// What the demo's actors' entity interfaces were over a run, for the headless
// run's summary:
//
//   entity interfaces: 1 actors with damage (hit points 300/400), 1 with time
//   (frame factor 1.00), 1 with script data (demo_greeting 7 through the
//   entity), 21 physical, over N world frames
//
// (one line). The actors followed are the demo's, by name: "demo_guard",
// "demo_walker" and the crates. Sampled once a world frame: the counts are
// the most seen loaded at once; the hit points, the time factor and the
// script value are read through the entity's named values and its time
// factor, as the game's own steps read them, from the first actor that has
// the interface; the hit points are those first read (as the image loaded
// them: the damage path's line follows what the hits did to them). The
// frames counted are those in which a followed actor had any of the four.
//
// A second line follows the damage path through the same actors:
//
//   damage path: 3 hits received by 1 actors (hit points 0/400), at most 1
//   interfaces in the per-frame update, 1 died, 1 hidden
//
// The hits are read from each damage interface's hit counter, which the
// damage path raises by one a hit and the per-frame update may clear a
// second after the last: every rise between two samples counts, and a
// counter below the last sample was cleared, so what it holds is new hits. The hit points are the latest of the first
// actor hit; the per-frame update's count is the most interfaces its pending
// list held at a sample; "died" are the followed actors hit whose hit points
// are below 1, "hidden" those of them no longer visible.

// A third follows the effects and the orbs the demo sends the hero:
//
//   effects and orbiters: world entity with its effect container, 3 orbs
//   flown to the hero (at most 3 in flight), 3 arrived, hero experience 60,
//   1 reward sound (orb_xp_proportional 60)
//
// The orbs are the orbiter manager's strands, counted as the number in use
// rises between samples; "arrived" are those no longer in use; the
// experience is the hero's rpg pool; the reward sounds are the events of the
// proportional kind posted on the hero's sound object, with the last amount
// its parameter was given.

#include <cstddef>
#include <cstdint>

class entity_base;

struct interface_report_totals {
  uint32_t damage = 0;
  uint32_t time = 0;
  uint32_t script_data = 0;
  uint32_t physical = 0;
  uint32_t frames = 0;
  bool hit_points_read = false;
  float hit_points = 0.0f;
  float max_hit_points = 0.0f;
  float time_factor = 0.0f;
  bool script_value_read = false;
  float script_value = 0.0f;
};

struct damage_path_totals {
  uint32_t hits = 0;
  uint32_t actors_hit = 0;
  float hit_points = 0.0f;
  float max_hit_points = 0.0f;
  uint32_t most_pending = 0;
  uint32_t died = 0;
  uint32_t hidden = 0;
};

struct orbiter_report_totals {
  bool world_entity = false;       // "the_world_entity" exists ...
  bool world_container = false;    // ... and its effect interface holds a container
  uint32_t orbs = 0;
  uint32_t most_in_flight = 0;
  uint32_t in_flight = 0;
  float hero_experience = 0.0f;
  uint32_t reward_sounds = 0;
  float reward_amount = 0.0f;
  uint32_t sound_calls_seen = 0;
};

// The script data name whose value the line gives.
inline constexpr const char* interface_report_script_name = "demo_greeting";

// Samples the given actors (nulls are those not loaded); the demo's observer
// passes the demo's through interface_report_sample.
void interface_report_sample_actors(entity_base* const* actors, size_t count);
void interface_report_sample();
interface_report_totals interface_report_totals_get();
damage_path_totals interface_report_damage_path_get();
void interface_report_reset();
// The summary lines (no newline) into out; the characters written.
int interface_report_line(char* out, size_t size);
int interface_report_damage_path_line(char* out, size_t size);
orbiter_report_totals interface_report_orbiters_get();
int interface_report_orbiter_line(char* out, size_t size);
// The hero's master script object (interfaces/player/master_script_watch.h):
//
//   hero's master script: 1 object made, its frame run in N frames
//
// the objects his bindings made and the hero frames in which its
// "frame_advance(num)" ran.
int interface_report_hero_script_line(char* out, size_t size);
