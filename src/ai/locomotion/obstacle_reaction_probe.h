#pragma once
// How a fast mover (a swift surface or swift flight layer) reacts to what
// its physics just touched: hop over it, sidestep it or break through it,
// picked by weighted chance among the reactions its obstacle kind allows
// and the mover is able to. The choice is left in the layer's parameters
// ("current_obstacle_avoid_type", "current_obstacle_avoid_flags") for the
// obstacle avoid state.
//
// The obstacle kinds' flag words come from the parameter block
// "dvx_default_obstacle_list"; each bit names one way past:
//   0x1 0x2 0x4 hop (low, medium, high), 0x8 0x10 0x20 sidestep (thin,
//   medium, wide), 0x40 0x80 0x100 break (easy, medium, hard); on a wall
//   bit 0x200 adds 0x2.

#include <cstdint>

class loco_inode;
class entity_base;
class als_inode;

namespace obstacle_reaction {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t hop = 1;
inline constexpr uint32_t sidestep = 2;
inline constexpr uint32_t break_through = 3;
inline constexpr uint32_t break_vehicle = 4;  // callers treat it as break_through
}  // namespace obstacle_reaction

// The flag word of an obstacle kind in "dvx_default_obstacle_list" (0 and
// *found false when the list or the kind is missing): the pathfinder's
// obstacle manager keeps the list once fetched; without the manager it is
// looked up in the current resource context at each call.
int32_t obstacle_flag_table_get_flags(uint32_t kind_name, bool* found);

// Whether the actor's animation offers an obstacle hop ("Obstacle_Hop").
bool ai_can_obstacle_hop(const entity_base* obstacle, const als_inode* als);

// The reaction of that flag bit when the word has it and the layer's
// ability level allows it, else none.
uint32_t swift_obstacle_type_allowed(const loco_inode& layer, uint32_t flags, uint32_t bit);
// A weighted pick among the nine bits' reactions; *bit gets the chosen one.
uint32_t swift_obstacle_choose_reaction(const loco_inode& layer, uint32_t flags, uint32_t* bit, bool on_wall);
// After a contact of the layer's actor: true when a reaction was chosen and
// stored (or, with always_check, when the obstacle's kind is listed).
// on_wall: the mover is on a non-flat surface; the flight states pass
// always_check true, the surface state false.
// The swift locomotion state and the fast-flyer state call it each frame.
bool swift_obstacle_probe(loco_inode& layer, bool on_wall, bool always_check);
