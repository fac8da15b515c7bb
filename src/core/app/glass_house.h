#pragma once
// The glass house: the boundary walls of the playable city, one per process.
//
// TODO(core): the wall records the region table fills from the district
// graph, and their readers.

#include <cstdint>
#include <vector>

class glass_house {
 public:
  glass_house();
  ~glass_house();

  std::vector<uint32_t> walls;  // room for 34 reserved at construction
  int32_t level;                // -1 at construction
  uint32_t extra;               // 0
};

extern glass_house* g_glass_house;
