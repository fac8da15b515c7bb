#pragma once
// The level's district graph (resource type 6, "<level>.dsg"): one node per
// district and a list of secondary boxes (the glass house walls).
//
// The resource is a mashed block whose 48-byte root the pack loader leaves
// in place (its first word becomes the resource's name hash). Offsets are
// from the block's first byte; numbers are little-endian.
//
//   block:  16-byte header {0, 16, size, 0}, then the root at 16
//   root:   u32 name (the loader's), u32 magic "DSG1", u32 node count,
//           u32 node table offset, u32 box count, u32 box table offset,
//           six u32 0
//   node (96 bytes): u32 name offset, u32 name length (text not
//           terminated), 3 f32 position, 12 f32 box transform (rows x, y,
//           z, then the centre), 3 f32 half extents, u32 flag word (0x20000:
//           an axis-aligned box from the centre and the half extents; else an
//           oriented box whose rows are its scaled axes), u8 flag byte (2
//           locked and lockable inner, 4 keeps its own position), 3 bytes 0,
//           u32 connection count, u32 connection table offset (u32 each;
//           the low 16 bits are the neighbour's node index)
//   box (52 bytes): 12 f32 transform (scaled axes, then the centre), u16
//           tag, u16 0
//
// Every count and offset is checked against the block's size: a graph
// that does not fit is reported and reads as empty.

#include <cstdint>
#include <string>
#include <vector>

#include "core/math/vector3d.h"

inline constexpr uint32_t district_graph_magic = 0x31475344;  // "DSG1"
inline constexpr uint32_t district_graph_root_offset = 16;
inline constexpr uint32_t district_graph_root_bytes = 48;
inline constexpr uint32_t district_graph_node_bytes = 96;
inline constexpr uint32_t district_graph_box_bytes = 52;
inline constexpr uint32_t district_graph_axis_aligned = 0x20000;
inline constexpr uint8_t district_graph_locked = 2;
inline constexpr uint8_t district_graph_own_position = 4;

struct district_graph_node {
  std::string name;
  vector3d position;
  vector3d rows[4];  // x, y, z axis, centre
  vector3d half_extents;
  uint32_t flag_word;
  uint8_t flag_byte;
  std::vector<uint32_t> connections;
};

struct district_graph_box {
  float transform[12];
  uint16_t tag;
};

struct district_graph {
  std::vector<district_graph_node> nodes;
  std::vector<district_graph_box> boxes;
};

// Reads the graph; false (reported, with `out` left empty) when the block
// does not hold what its counts and offsets say. `what` names it in reports.
bool district_graph_read(const uint8_t* bytes, uint32_t size, district_graph& out, const char* what);

// The whole block (header included) and size of the resource of a file name
// (its key by the file-name rule, with the given type) in the current
// resource context's pack and its fall-backs; false when there is none.
bool district_resource_block(const char* file_name, uint32_t type, const uint8_t** bytes, uint32_t* size);
