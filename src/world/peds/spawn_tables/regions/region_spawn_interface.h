#pragma once
// A region's spawn data as it loads: the "JSON_REGIONINFO" resource (type
// 53) of a region or district, and the one named "global" that every region
// shares. Its first words are the three ped reaction values; a region's
// interface takes an invalid one from its district's interface, else from
// "global", else 0. Behind them lie the region points that the spawn
// position search draws from, grouped at load by their spawn point type
// (the point's kind code: road, roof, wall, hand-selected roof or wall).

#include <cstddef>
#include <cstdint>

#include "ai/pathfinding/navmesh/region_points.h"
#include "resources/mash/mash_ptr_vector.h"

class region_spawn_manager;
struct mash_info;

inline constexpr uint32_t region_spawn_interface_resource_type = 53;  // JSON_REGIONINFO
inline constexpr int32_t region_spawn_reaction_count = 3;

struct region_spawn_interface {
  enum PedReactionType : int32_t {};

  uint32_t name_word;  // 0 after loading; the handler then writes the name
  // Valid below 4, compared signed: a negative value is kept as it is.
  int32_t ped_reaction[region_spawn_reaction_count];
  mash_ptr_vector<base_region_point> spawn_points;

  static bool reaction_valid(int32_t value) { return value < 4; }
  // The spawn point type a point serves.
  static uint32_t spawn_point_type_of(const base_region_point* p) { return p->kind & 0xF; }

  void unmash(mash_info& info, void* owner, uint32_t section);
  // Files the points into the groups of their types.
  void post_unmash();
  // Forgets the groups and releases the points.
  void release_members();

  // A predicate over a value that lies elsewhere: is it below the
  // threshold?
  template <class T>
  struct is_less_than {
    const T* value;
    int32_t threshold;
    bool operator()() const { return static_cast<int32_t>(*value) < threshold; }
  };
};
static_assert(sizeof(region_spawn_interface) == 36);
static_assert(offsetof(region_spawn_interface, ped_reaction) == 4);
static_assert(offsetof(region_spawn_interface, spawn_points) == 16);

// Fills each invalid ped reaction of `in` in place: the district's value
// when it has a valid one, else the global's, else 0. Either may be null.
void region_spawn_interface_complete(region_spawn_interface* in, const region_spawn_interface* global,
                                     const region_spawn_interface* district);

// The interface that serves the region or district of that name, completed:
// its own type 53 resource in the current resource context, else its
// district's (through the manager's district cache), else the manager's
// "global" interface itself (null while that is not loaded).
region_spawn_interface* region_spawn_interface_build(region_spawn_manager* manager, uint32_t name_hash,
                                                     const char* name);

// The type 53 handler; the world's registration installs it.
void install_region_spawn_interface_resource_handler();
