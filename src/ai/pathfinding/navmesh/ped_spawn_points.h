#pragma once
// The ped spawn points: the region points whose flags word (the low half of
// the kind word) carries bit 4. The region graph registers its points when
// it has loaded and unregisters them when it releases them; the ped
// placement scripts search the list (or a copy of it).
//
// The pathfinder's forget step (wait for the pending path jobs, then drop
// what its caches hold of a point) is a recording stand-in here. TODO(ai):
// what the path jobs' wait and the caches are is not known.

#include <cstdint>
#include <vector>

class base_region_point;

inline constexpr uint16_t pf_point_flag_ped_spawn = 0x10;

// The point's 16-bit flags word (its low four bits are the kind code).
uint16_t pf_region_point_flags(const base_region_point* p);

// The process-wide list, in registration order.
const std::vector<base_region_point*>& ped_spawn_point_list();
std::vector<base_region_point*> ped_spawn_point_list_copy();

// Appends a point that carries the spawn bit; any other is left out.
void pf_region_point_register(base_region_point* p);
// Forgets the point (one wait), then removes every occurrence of it when it
// carries the spawn bit, the others keeping their order.
void pf_region_point_unregister(base_region_point* p);
// A whole graph's release: the pending jobs are waited for once, then each
// point, from the last to the first, is forgotten and unregistered. Waiting
// for every point would stall the unload once per point for the same jobs.
void pf_region_points_unregister(base_region_point* const* points, uint32_t count);

// ---- the forget step (stand-in) ----

// What the stand-in saw: the waits, the points forgotten, and the first
// of those points in order (bounded, so a long run does not grow it).
struct pf_forget_recording {
  static constexpr uint32_t kept = 4096;
  uint32_t waits = 0;
  uint32_t forgets = 0;
  std::vector<const base_region_point*> forgotten;
};
pf_forget_recording& pf_forget_record();

// Waits for the pending path jobs.
void pf_wait_pending_jobs();
// Drops the caches' references to the point (no wait).
void pf_forget_point_references(const base_region_point* p);
// Both, for one point.
void pf_forget_point(const base_region_point* p);
