// The process-wide registry of live logic systems: two groups (instances
// with dependants, walked first, and plain ones), each a current list and a
// refill list that the frame pass swaps.
//
// While a pass runs, add and refile are queued and applied when it ends, and
// a removal marks the instance's entry dead wherever it lies, so that a job
// or a script callback may add, remove or refile a system without waiting
// for the registry lock the pass holds, and the pass never reaches a freed
// instance.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/service_table.h"
#include "core/locks/recursive_lock.h"

struct jq_job;

namespace als {

class animation_logic_system;

enum als_registry_group : uint32_t { als_group_dependants = 0, als_group_plain = 1, als_group_count = 2 };

void als_registry_add(animation_logic_system* system);
void als_registry_remove(animation_logic_system* system);
void als_registry_refile(animation_logic_system* system);

// The registry lock (held by the pass for its whole run).
recursive_lock* als_registry_lock();
// The live instances of a group's current list, in order (for tests and
// diagnostics); outside a pass.
std::vector<animation_logic_system*> als_registry_members(uint32_t group);
// Whether the system is filed anywhere (outside a pass).
bool als_registry_contains(const animation_logic_system* system);

// The frame pass over the registry: the group with dependants, then the
// plain group, each instance's frame update run as an `als` job or inline,
// and each group's animation jobs submitted and waited for.
void als_frame_pass(float dt);
void als_frame_pass_group(uint32_t group, float dt);
// Whether a pass is running.
bool als_frame_pass_running();

// frame_update at once, with the frame's animation jobs of the instance
// submitted; refused (false) unforced before the frame's pass.
bool als_force_update(animation_logic_system* system, float dt, bool force);

// The `als` job: the frame updates of the group's walked list, taken a few
// at a time from the job's own share of the list, then from the others'
// (anim/jobs/animation_jobs.h, animation_work_shares). Each live entry is
// skipped while suspended or outside the world; otherwise its owner's level
// of detail and position are refreshed and its frame update runs.
void als_frame_job(jq_job* job);

// A walk goes out as one `als` job for each thread that runs them (the
// workers and the waiting main thread), but never more than one for each
// als_min_instances_per_job instances; each job takes als_instances_per_chunk
// instances at a time.
inline constexpr uint32_t als_min_instances_per_job = 8;
inline constexpr uint32_t als_instances_per_chunk = 4;

}  // namespace als
