#pragma once
// The glass house: the walls that bound the playable city, and the level of
// bounds in force (-1: none). The region table fills the walls from the
// district graph; the swing anchor search, the hero's wall planting and the
// mission manager read them.

#include <cstdint>
#include <vector>

// One wall: an oriented box from a 3 × 4 transform (three axes, then the
// centre) with the tag its district graph entry carries.
struct glass_house_wall {
  float transform[12];
  uint16_t tag;
  uint16_t pad;
};
static_assert(sizeof(glass_house_wall) == 52);

class glass_house {
 public:
  static constexpr uint32_t reserved_walls = 34;

  // Room for 34 walls, level -1.
  glass_house();
  ~glass_house();

  std::vector<glass_house_wall> walls;
  int32_t level;
  uint32_t spare;  // 0
};

// The process-wide glass house, created by the app (which sets its level to
// 1) and deleted with the other managers; null outside that span.
extern glass_house* g_glass_house;

// Script function "set_glass_house_level(num)": the level becomes the
// number truncated towards zero (-1 turns the bounds off) when it is -1 to
// 33; any other number, and a call without a glass house, changes nothing. Scripts reach it through slf__set_glass_house_level__num__t
// (natives/missions/script/game_natives.cpp).
void set_glass_house_level(float level);
