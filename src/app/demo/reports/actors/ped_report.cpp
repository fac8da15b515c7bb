/*
 * Tallies what the pooled peds and the zombie crowd do from frame to frame and formats each tally
 * as a summary line. ped_report_sample reads the live game state and hands plain values to the
 * observe functions, which touch nothing but the tallies here and so can be driven without a
 * world. A ped frame is a run of ped_report_observe calls closed by ped_report_frame_end, while
 * the zombie step takes the whole crowd in one call. The tallies are shared by the whole file and
 * last until ped_report_reset.
 */
#include "app/demo/reports/actors/ped_report.h"

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

#include "ai/civilian/sidewalk_link.h"
#include "ai/civilian/wander/wander_module.h"
#include "crt/crt.h"
#include "entity/model/entity.h"
#include "interfaces/card_interface.h"
#include "world/peds/crowd/fake_peds.h"
#include "world/peds/crowd/ped_manager.h"
#include "world/peds/crowd/scripted_ped_lists.h"
#include "world/zombies/zombie_manager.h"

namespace {

// One ped's state carried between frames. The position is the one it had when last in play, and
// seen_frame lets the frame's end find peds that were not observed.
struct ped_seen {
  bool in_play = false;
  bool ever_in_play = false;
  vector3d at;
  uint32_t seen_frame = 0;
};

// The _now counters and pool build up during a frame and are zeroed at its end. The line reads
// their _last and most_ values, so a frame not yet closed does not show in those figures.
struct ped_tally {
  std::unordered_map<uint32_t, ped_seen> peds;
  uint32_t frame = 0;
  uint32_t pool = 0;
  uint32_t most_pool = 0;
  uint32_t spawned = 0;
  uint32_t respawned = 0;
  uint32_t wandering_now = 0;
  uint32_t wandering_last = 0;
  uint32_t on_sidewalk_now = 0;
  uint32_t on_sidewalk_last = 0;
  double walked = 0.0;
  uint32_t most_impostors = 0;
  uint32_t carded_now = 0;
  uint32_t most_carded = 0;
};
ped_tally tally;

// Besides the counters this keeps the previous frame's life per slot and shown state per handle,
// since placements and zombies made real are counted on the change, not on the state.
struct zombie_tally {
  uint32_t frames_on = 0;
  uint32_t placed = 0;
  uint32_t most_shown = 0;
  uint32_t made_real = 0;
  uint32_t most_pool = 0;
  std::vector<uint8_t> life;
  std::unordered_map<uint32_t, bool> shown;
};
zombie_tally zombies;

// Within the walking band of the nearest sidewalk leg, give or take a
// quarter unit. The search flips a coin for the way the leg is walked: the
// report draws from a generator of its own so the game's draws stay as they
// were.
uint32_t g_report_rand_state = 1;
// Projects the point onto the leg in the xz plane, clamps to its ends and compares the distance
// left with half the width plus the margin. For a leg from (0, 0) to (10, 0) of width 3, the point
// (4, 1.7) gives t 0.4 and 1.7 <= 1.75, so it is on. A leg of no length is measured from its
// start.
bool on_a_sidewalk(const vector3d& p) {
  const uint32_t kept = crt_rand_state();
  srand(g_report_rand_state);
  sidewalk_link link = nearest_sidewalk_link(p);
  g_report_rand_state = crt_rand_state();
  // The game's generator state must be back before any return, or the report would change the run
  // it measures.
  srand(kept);
  if (!link.valid()) return false;
  const vector3d a = link.get_start(), b = link.get_end();
  const float lx = b.x - a.x, lz = b.z - a.z;
  const float length2 = lx * lx + lz * lz;
  float t = length2 > 0.0f ? ((p.x - a.x) * lx + (p.z - a.z) * lz) / length2 : 0.0f;
  t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
  const float off = std::hypot(p.x - (a.x + lx * t), p.z - (a.z + lz * t));
  return off <= 0.5f * link.get_width() + 0.25f;
}

}  // namespace

void ped_report_observe(uint32_t handle, bool in_play, const vector3d& position, bool wandering, bool on_sidewalk,
                        bool has_card) {
  ped_seen& p = tally.peds[handle];
  ++tally.pool;
  if (has_card) ++tally.carded_now;
  if (in_play) {
    // In play the frame before too: the step is walked unless it is a
    // placement at a new spawn point.
    if (p.in_play) {
      // Measured before the stored position is overwritten below. A step of exactly the limit
      // still counts as walked.
      const float step = std::hypot(position.x - p.at.x, position.z - p.at.z);
      if (step <= ped_report_longest_step) tally.walked += step;
    }
    if (!p.in_play) {
      if (p.ever_in_play)
        ++tally.respawned;
      else
        ++tally.spawned;
      p.ever_in_play = true;
    }
    if (wandering) ++tally.wandering_now;
    if (on_sidewalk) ++tally.on_sidewalk_now;
    p.at = position;
  }
  // Stored last, as the branches above compare against the previous frame's state.
  p.in_play = in_play;
  p.seen_frame = tally.frame;
}

void ped_report_frame_end() {
  if (tally.pool > tally.most_pool) tally.most_pool = tally.pool;
  if (tally.carded_now > tally.most_carded) tally.most_carded = tally.carded_now;
  tally.carded_now = 0;
  tally.wandering_last = tally.wandering_now;
  tally.wandering_now = 0;
  tally.on_sidewalk_last = tally.on_sidewalk_now;
  tally.on_sidewalk_now = 0;
  tally.pool = 0;
  // A ped missing from this frame's pool (its entity gone) is out of play.
  for (auto& [handle, p] : tally.peds)
    if (p.seen_frame != tally.frame) p.in_play = false;
  // Advanced only after the sweep above, which compares each ped's seen_frame with the frame being
  // closed.
  ++tally.frame;
}

void ped_report_sample() {
  for (uint32_t handle : ped_lists().peds) {
    entity_base* b = entity_base_from_handle(handle);
    if (b == nullptr || !b->is_entity()) continue;
    entity* e = static_cast<entity*>(b);
    vector3d at;
    e->get_abs_position(at);
    const ai_wander_inode* w = ped_wander_module(e);
    const bool in_play = e->is_visible_now();
    // The sidewalk search runs only for peds in play; the others would not be counted anyway.
    ped_report_observe(handle, in_play, at, w != nullptr && w->has(wander_flag::IN_WANDER_STATE),
                       in_play && on_a_sidewalk(at), entity_card_interface(e) != nullptr);
  }
  // The impostor crowd's records in use (alpha 0 marks a free one), read
  // after the frame's crowd batches are done.
  uint32_t impostors = 0;
  for (int32_t i = 0; i < g_fake_peds.capacity; ++i)
    if (g_fake_peds.records[i].alpha != 0) ++impostors;
  if (impostors > tally.most_impostors) tally.most_impostors = impostors;
  ped_report_frame_end();

  // The ped frame is already closed here, so a run without a zombie manager still gets its ped
  // figures.
  if (g_zombie_manager == nullptr) return;
  const zombie_crowd& crowd = g_zombie_manager->crowd;
  // Kept between frames: the sample runs every world frame.
  static std::vector<uint8_t> life;
  static std::vector<zombie_report_pooled> pool;
  life.clear();
  pool.clear();
  for (const zombie_impostor& slot : crowd.slots) life.push_back(slot.life);
  for (uint32_t handle : crowd.zombies) {
    const entity_base* z = entity_base_from_handle(handle);
    // A handle that no longer resolves is left out, so the pool figure counts live entities only.
    if (z != nullptr) pool.push_back({handle, (z->flags & entity_base::flag_visible) != 0});
  }
  zombie_report_observe(crowd.active != 0, life.data(), life.size(), pool.data(), pool.size());
}

void zombie_report_observe(bool on, const uint8_t* slot_life, size_t slots, const zombie_report_pooled* pool,
                           size_t pooled) {
  if (on) ++zombies.frames_on;
  // The stored slots only ever grow, and new ones start empty, so a slot first seen alive counts
  // as placed.
  if (zombies.life.size() < slots) zombies.life.resize(slots, 0);
  uint32_t shown = 0;
  for (size_t i = 0; i < slots; ++i) {
    if (slot_life[i] != 0) {
      ++shown;
      if (zombies.life[i] == 0) ++zombies.placed;
    }
    zombies.life[i] = slot_life[i];
  }
  // Slots the crowd dropped are empty.
  for (size_t i = slots; i < zombies.life.size(); ++i) zombies.life[i] = 0;
  if (shown > zombies.most_shown) zombies.most_shown = shown;
  if (pooled > zombies.most_pool) zombies.most_pool = static_cast<uint32_t>(pooled);
  for (size_t i = 0; i < pooled; ++i) {
    // A new handle starts as hidden, so a zombie already shown when first seen counts as made
    // real.
    auto [it, added] = zombies.shown.try_emplace(pool[i].handle, false);
    if (pool[i].shown && !it->second) ++zombies.made_real;
    it->second = pool[i].shown;
  }
}

int zombie_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const int n = std::snprintf(out, size,
                              "zombies: the crowd ran %u frames, %u impostors placed, at most %u shown at once, %u "
                              "made real (pool %u)",
                              zombies.frames_on, zombies.placed, zombies.most_shown, zombies.made_real,
                              zombies.most_pool);
  // snprintf returns the length it wanted, not what it wrote: a 100 character line in a 64 byte
  // buffer returns 63 here.
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}

void ped_report_reset() {
  tally = ped_tally{};
  zombies = zombie_tally{};
  g_report_rand_state = 1;
}

int ped_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  const int n = std::snprintf(out, size,
                              "peds: %u in the pool, %u spawned, %u wandering at the end, %u on the sidewalks, %.1f m "
                              "walked, %u respawned, at most %u impostors in the crowd, %u with a card interface",
                              tally.most_pool, tally.spawned, tally.wandering_last, tally.on_sidewalk_last, tally.walked,
                              tally.respawned, tally.most_impostors, tally.most_carded);
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
