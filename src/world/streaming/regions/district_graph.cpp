/*
 * Turns a district graph block into nodes and boxes, and finds such a block in the current
 * resource context. The reader works on offsets from the start of the block and checks each table,
 * name and connection list against the block's size before using it. A block that fails any check
 * leaves the graph empty, never half filled. The lookup hands out a pointer to the entry's own
 * data, which district_graph_read then copies from.
 */
#include "world/streaming/regions/district_graph.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "resources/resource_key.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"

namespace {

// Reads within [0, size) only; every read checks its own span.
struct reader {
  const uint8_t* bytes;
  uint32_t size;

  // The offset is tested first so that size - offset cannot wrap. With size 100, offset 90 and
  // length 20, only 10 bytes remain and the answer is false.
  bool holds(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }
  // Copies the bytes, so the offset need not be aligned. The bounds are checked by the caller
  // through holds.
  uint32_t u32(uint32_t at) const {
    uint32_t v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  float f32(uint32_t at) const {
    float v;
    std::memcpy(&v, bytes + at, 4);
    return v;
  }
  vector3d vec(uint32_t at) const { return vector3d(f32(at), f32(at + 4), f32(at + 8)); }
};

bool fail(district_graph& out, const char* what, const char* why) {
  // Drops nodes already read, since a failure can come midway through the table.
  out.nodes.clear();
  out.boxes.clear();
  debug_printf("district graph %s: %s; the level has no districts\n", what, why);
  return false;
}

}  // namespace

bool district_graph_read(const uint8_t* bytes, uint32_t size, district_graph& out, const char* what) {
  out.nodes.clear();
  out.boxes.clear();
  if (what == nullptr) what = "";
  reader r{bytes, size};
  if (bytes == nullptr || !r.holds(district_graph_root_offset, district_graph_root_bytes))
    return fail(out, what, "the block is too small for its root");
  const uint32_t root = district_graph_root_offset;
  if (r.u32(root + 4) != district_graph_magic) return fail(out, what, "the root is not a district graph's");
  const uint32_t node_count = r.u32(root + 8), node_table = r.u32(root + 12);
  const uint32_t box_count = r.u32(root + 16), box_table = r.u32(root + 20);
  // The product is made in 64 bits, so a huge count cannot wrap to a small one and pass. It also
  // bounds the resize below by the block's size.
  if (!r.holds(node_table, uint64_t{node_count} * district_graph_node_bytes))
    return fail(out, what, "its node table runs past the block");
  if (!r.holds(box_table, uint64_t{box_count} * district_graph_box_bytes))
    return fail(out, what, "its box table runs past the block");

  out.nodes.resize(node_count);
  for (uint32_t i = 0; i < node_count; ++i) {
    const uint32_t at = node_table + i * district_graph_node_bytes;
    district_graph_node& n = out.nodes[i];
    const uint32_t name_at = r.u32(at), name_length = r.u32(at + 4);
    if (!r.holds(name_at, name_length)) return fail(out, what, "a node's name lies outside the block");
    n.name.assign(reinterpret_cast<const char*>(bytes + name_at), name_length);
    // A name of length 6 holding "abc", a zero and two more bytes is cut to 3.
    n.name.resize(std::strlen(n.name.c_str()));  // a stray zero ends the text
    n.position = r.vec(at + 8);
    // Four rows of 12 bytes start at 20, 32, 44 and 56 and end at 68, where the half extents
    // begin.
    for (uint32_t row = 0; row < 4; ++row) n.rows[row] = r.vec(at + 20 + 12 * row);
    n.half_extents = r.vec(at + 68);
    n.flag_word = r.u32(at + 80);
    n.flag_byte = bytes[at + 84];
    const uint32_t connection_count = r.u32(at + 88), connection_table = r.u32(at + 92);
    if (!r.holds(connection_table, uint64_t{connection_count} * 4))
      return fail(out, what, "a node's connections run past the block");
    n.connections.resize(connection_count);
    for (uint32_t c = 0; c < connection_count; ++c) n.connections[c] = r.u32(connection_table + 4 * c);
  }
  out.boxes.resize(box_count);
  for (uint32_t i = 0; i < box_count; ++i) {
    const uint32_t at = box_table + i * district_graph_box_bytes;
    // Twelve floats fill the first 48 bytes of a box, and its tag follows them.
    for (uint32_t k = 0; k < 12; ++k) out.boxes[i].transform[k] = r.f32(at + 4 * k);
    uint16_t tag;
    std::memcpy(&tag, bytes + at + 48, 2);
    out.boxes[i].tag = tag;
  }
  return true;
}

// Answers false, with both outputs untouched, when there is no current context or its directory
// has no data for the key. The lock covers only the lookup, so the pointer is used after it is
// released and depends on the pack staying loaded.
bool district_resource_block(const char* file_name, uint32_t type, const uint8_t** bytes, uint32_t* size) {
  resource_key key;
  resource_key::from_file_name(key, file_name, type);
  recursive_lock_guard guard(&resource_system_lock);
  resource_pack_slot* top = resource_context_current();
  const pack_directory* d = top != nullptr ? top->directory : nullptr;
  resource_entry* entry = nullptr;
  // The lookup by key answers the object inside the block; the reader checks
  // the block's own size, so it takes the entry's data.
  if (d == nullptr || !d->find_entry(key, nullptr, nullptr, &entry) || entry == nullptr || entry->data == nullptr)
    return false;
  *bytes = entry->data;
  *size = entry->size;
  return true;
}
