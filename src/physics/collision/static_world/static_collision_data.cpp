/*
 * Checks the two collision resources in place and, when no reason for refusal is found, turns
 * their offsets into 32-bit addresses. Both fix-ups read copies of the root words, keep a refusal
 * in why and write only once every check has passed. The tree check walks breadth first and books
 * each part's bytes in a map of owners; the lego check goes from root words to map, cells and ids.
 * The root's own address, stored last as the state word, makes a second call return at once and
 * tells the getters that the words are addresses.
 */
#include "physics/collision/static_world/static_collision_data.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "physics/collision/subdivision/box_leaf.h"
#include "physics/collision/static_world/lego_record.h"

namespace {

// Keeps the low 32 bits, the width of a resource word. The getters cast such words back to
// pointers, so a block has to lie below 4 GiB.
uint32_t address_of(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

uint32_t read_u32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// [offset, offset + bytes) lies in a block of `size` bytes.
bool within(uint64_t offset, uint64_t bytes, uint64_t size) { return offset <= size && bytes <= size - offset; }

bool finite3(const float* v) { return std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]); }

// A child that some query box can overlap: every lane at least -32766 (the
// smallest quantised query bound). Others are never followed.
bool reachable(const subdivision_tree_child& c) {
  // -32766 passes and -32767 does not. The reference of a child rejected here is not looked at, so
  // unused slots may hold anything there.
  for (int16_t lane : c.bounds)
    if (lane < -32766) return false;
  return true;
}

// Which part of a block each byte belongs to: the parts the walks read and
// the stamps they write must never overlap, or a write made after the check
// could change what the check saw.
class block_parts {
 public:
  explicit block_parts(uint32_t size) : owner_(size, 0) {}
  // Claims [at, at + bytes) for a part; false when any byte is taken.
  bool claim(uint32_t at, uint32_t bytes, uint8_t part) {
    // Looks at all the bytes before writing one, so a refused claim changes nothing. The range is
    // not tested here: callers must have shown that it lies in the block.
    for (uint32_t i = 0; i < bytes; ++i)
      if (owner_[at + i] != 0) return false;
    std::memset(&owner_[at], part, bytes);
    owner_[at] = static_cast<uint8_t>(part | 0x80);  // a part's first byte
    return true;
  }
  bool starts(uint32_t at, uint8_t part) const { return owner_[at] == (part | 0x80); }

 private:
  // One entry per byte of the block: 0 while free, then the part's number. A node at 96 gives 0x82
  // at 96 and 2 from 97 to 223.
  std::vector<uint8_t> owner_;
};

constexpr uint8_t part_record = 1, part_node = 2, part_leaf = 3;

// The tree's nodes from the root, breadth first: each reachable child's
// node must lie in the node array, each leaf in the block, every part apart
// from every other, and each node must be reached once (so the walk ends
// and every leaf lies at the leaf depth).
}  // namespace

// The caller must have shown that the header lies in the block. A refusal sets why and returns
// false; success leaves why as it was, so a caller may go by either. The node array is settled
// before the first claim, because claims index the owners directly.
bool subdivision_tree_check(const uint8_t* block, uint32_t size, uint32_t header_at, const subdivision_tree_header& h,
                            uint32_t reserved, const subdivision_tree_leaf_check* leaf_check, const char*& why) {
  if (!finite3(h.origin) || !finite3(h.scale)) return why = "its frame is not finite", false;
  if (h.leaf_depth < 0 || h.leaf_depth > static_tree_max_leaf_depth) return why = "its leaf depth is out of range", false;
  if (h.root == 0) return true;
  // The node array: tree-size bytes from its offset; every node lies in it.
  const uint64_t nodes_from = h.node_array_offset, nodes_to = nodes_from + uint64_t(uint32_t(h.tree_size));
  if (h.tree_size <= 0 || h.tree_size % sizeof(subdivision_tree_node) != 0 || nodes_from % 16 != 0 ||
      !within(nodes_from, uint64_t(uint32_t(h.tree_size)), size))
    return why = "its node array lies outside", false;
  auto in_node_array = [&](uint64_t at) { return at >= nodes_from && at + sizeof(subdivision_tree_node) <= nodes_to; };
  if (!in_node_array(h.root) || h.root % 16 != 0) return why = "its root lies outside", false;
  block_parts parts(size);
  if (!parts.claim(0, reserved, part_record) ||
      !parts.claim(header_at, sizeof(subdivision_tree_header), part_record) ||
      !parts.claim(h.root, sizeof(subdivision_tree_node), part_node))
    return why = "its root overlaps its header", false;
  // One slot per 16 bytes is enough for 16-aligned nodes: a root at 96 uses slot 6. -1 means not
  // reached yet.
  std::vector<int8_t> depth_of(size / 16 + 1, -1);
  std::vector<uint32_t> open{h.root};
  depth_of[h.root / 16] = 0;
  // Goes by index because open grows inside the loop. A node is pushed only after its bytes are
  // claimed, which bounds the number of rounds.
  for (size_t next = 0; next < open.size(); ++next) {
    const uint32_t at = open[next];
    const int32_t depth = depth_of[at / 16];
    subdivision_tree_node node;
    std::memcpy(&node, block + at, sizeof node);
    for (const subdivision_tree_child& c : node.child) {
      if (!reachable(c)) continue;
      // Added in 64 bits so that a base plus a large reference cannot wrap back into the block.
      // With leaf depth 0 the root's own children are leaves already.
      const uint64_t target = uint64_t{depth < h.leaf_depth ? h.node_base : h.leaf_base} + c.reference;
      if (depth < h.leaf_depth) {
        if (!in_node_array(target) || target % 16 != 0) return why = "a node lies outside its node array", false;
        int8_t& seen = depth_of[target / 16];
        // A tree: each node has one parent, so a walk reaches it once.
        if (seen == depth + 1) return why = "a node is reached twice", false;
        if (seen != -1) return why = "a node is met at two depths", false;
        // Needed even though the slot was free: a target 16 bytes after another node has its own
        // slot, but its 128 bytes run into that node.
        if (!parts.claim(static_cast<uint32_t>(target), sizeof(subdivision_tree_node), part_node))
          return why = "a node overlaps another part", false;
        seen = static_cast<int8_t>(depth + 1);
        open.push_back(static_cast<uint32_t>(target));
      } else if (leaf_check != nullptr) {
        if (!leaf_check->accepts(leaf_check->context, target)) return why = "a leaf number is out of range", false;
      } else {
        if (!within(target, 32, size) || target % 4 != 0) return why = "a leaf lies outside", false;
        const uint32_t leaf = static_cast<uint32_t>(target);
        // Must come before the claim, which would refuse the leaf because of its own bytes.
        if (parts.starts(leaf, part_leaf)) continue;  // listed twice: one leaf
        const uint8_t kind = block[leaf] & 0x7F;
        if (kind == 0 || kind == 13) return why = "a leaf has no kind", false;
        // Kind 4 claims 48 bytes and kinds 7 to 9 claim 88; a kind with no box size claims the 32
        // bytes tested above.
        const uint32_t bytes = leaf_node_box_bytes(kind) != 0 ? leaf_node_box_bytes(kind) : 32;
        if (!within(leaf, bytes, size)) return why = "a box leaf runs past the end", false;
        if (!parts.claim(leaf, bytes, part_leaf)) return why = "a leaf overlaps another part", false;
      }
    }
  }
  return true;
}

namespace {

bool check_tree(const uint8_t* block, uint32_t size, uint32_t header_at, const char*& why) {
  subdivision_tree_header h;
  std::memcpy(&h, block + header_at, sizeof h);
  return subdivision_tree_check(block, size, header_at, h, sizeof(static_colgeom_root), nullptr, why);
}

}  // namespace

bool static_colgeom_root_fix_up(void* data, uint32_t size) {
  auto* block = static_cast<uint8_t*>(data);
  if (block == nullptr) return false;
  const char* why = nullptr;
  if (size < sizeof(static_colgeom_root)) {
    why = "it is too short";
  } else {
    static_colgeom_root root;
    std::memcpy(&root, block, sizeof root);
    if (root.fixed_at == address_of(block)) return true;
    // Neither 0 nor this block's address. A block copied elsewhere after its fix-up ends here too,
    // as its words are no longer offsets.
    if (root.fixed_at != 0) {
      why = "its state word is damaged";
    } else if (root.tree != 0) {
      if (root.tree < sizeof(static_colgeom_root) || !within(root.tree, sizeof(subdivision_tree_header), size) ||
          root.tree % 4 != 0)
        why = "its tree header lies outside";
      else
        check_tree(block, size, root.tree, why);
    }
  }
  if (why != nullptr) {
    debug_printf("static collision: the %u-byte root is refused: %s\n", size, why);
    return false;
  }
  auto* root = reinterpret_cast<static_colgeom_root*>(block);
  const uint32_t base = address_of(block);
  if (root->tree != 0) {
    // Found through the offset, so it has to come before the base is added to root->tree.
    auto* h = reinterpret_cast<subdivision_tree_header*>(block + root->tree);
    if (h->root != 0) {
      // With both bases moved, base plus reference gives an address, so the references and the
      // node array's offset stay as stored.
      h->root += base;
      h->node_base += base;
      h->leaf_base += base;
    }
    root->tree += base;
  }
  root->fixed_at = base;
  return true;
}

// Null for a null root, one not fixed up at this address, one with no tree and one whose tree has
// no root node.
const subdivision_tree_header* static_colgeom_root_tree(const void* root) {
  if (root == nullptr) return nullptr;
  const auto* r = static_cast<const static_colgeom_root*>(root);
  if (r->fixed_at != address_of(root) || r->tree == 0) return nullptr;
  const auto* h = reinterpret_cast<const subdivision_tree_header*>(static_cast<uintptr_t>(r->tree));
  return h->root != 0 ? h : nullptr;
}

bool lego_map_fix_up(void* data, uint32_t size) {
  auto* block = static_cast<uint8_t*>(data);
  if (block == nullptr) return false;
  const char* why = nullptr;
  lego_map_root_node m{};
  proximity_map map{};
  if (size < sizeof(lego_map_root_node)) {
    why = "it is too short";
  } else {
    std::memcpy(&m, block, sizeof m);
    if (m.header[1] == address_of(block)) return true;
    // Multiplied in 64 bits: in 32 a huge count could wrap to a size that seems to fit.
    const uint64_t legos_bytes = uint64_t{m.small_count} * lego_small_bytes + uint64_t{m.large_count} * lego_large_bytes;
    if (m.header[1] != 0)
      why = "its state word is damaged";
    else if (m.legos % 8 != 0 || m.legos < sizeof m || !within(m.legos, legos_bytes, size))
      why = "its legos lie outside";
    else if (m.extra_block % 8 != 0 || m.extra_block < sizeof m || m.extra_size < sizeof(proximity_map) ||
             !within(m.extra_block, m.extra_size, size))
      why = "its map block lies outside";
    else if (legos_bytes != 0 && m.legos < uint64_t{m.extra_block} + m.extra_size && m.extra_block < m.legos + legos_bytes)
      why = "its legos overlap its map block";
  }
  if (why == nullptr) {
    const uint8_t* extra = block + m.extra_block;
    std::memcpy(&map, extra, sizeof map);
    const uint32_t n = map.n > 0 ? static_cast<uint32_t>(map.n) : 0;
    const uint64_t total = uint64_t{m.small_count} + m.large_count;
    if ((map.kind & 0x7F) != proximity_map_kind || (map.kind >> 8) != 0)
      why = "its map is not a proximity map";
    else if (n == 0 || n > proximity_map_walk_max_n || (n & (n - 1)) != 0)
      why = "its map's size is not a power of two up to 32";
    else if (!finite3(map.min) || !finite3(map.max) || map.max[0] < map.min[0] || map.max[2] < map.min[2])
      why = "its map's bounds are damaged";
    else if (map.cells_offset % 4 != 0 || map.cells_offset < sizeof map ||
             !within(map.cells_offset, uint64_t{4} * n * n, m.extra_size))
      why = "its cell table lies outside";
    // The lists lie after the map and its table: the fix-up rewrites the
    // map's derived fields once they have been checked.
    const uint64_t lists_from = uint64_t{map.cells_offset} + 4 * n * n;
    // Testing why first keeps the loop from running on an N or a table refused above, and ends it
    // at the first bad cell.
    for (uint32_t c = 0; why == nullptr && c < n * n; ++c) {
      // A cell holds an offset from the map block, 0 when empty. With N = 1 and the table at 96,
      // lists start at 100, so a cell of 96 is refused.
      const uint32_t at = read_u32(extra + map.cells_offset + 4 * c);
      if (at == 0) continue;
      // The list's four header bytes must be shown to lie in the map block before its kind and
      // count are read from them.
      if (at % 4 != 0 || at < lists_from || !within(at, 4, m.extra_size)) {
        why = "a cell lies outside";
      } else if ((extra[at] & 0x7F) != lego_list_kind) {
        why = "a cell is not a lego list";
      } else if (!within(at, 4 + 4 * uint64_t{extra[at + 1]}, m.extra_size)) {
        why = "a lego list runs past the end";
      } else {
        // Ids number small and large legos as one run, hence the bound of both counts together.
        // The break leaves this loop only; why ends the outer one.
        for (uint32_t i = 0; i < extra[at + 1]; ++i)
          if (read_u32(extra + at + 4 + 4 * i) >= total) {
            why = "a lego list names a lego that is not there";
            break;
          }
      }
    }
  }
  if (why != nullptr) {
    debug_printf("lego map: the %u-byte map is refused: %s\n", size, why);
    return false;
  }
  // The derived fields are made again from N and the bounds, so the walks
  // never trust stored cell sizes.
  auto* stored = reinterpret_cast<proximity_map*>(block + m.extra_block);
  // The first write to the block. N and the bounds come from the checked copy.
  proximity_map_setup(stored, stored->runtime, static_cast<uint32_t>(map.n), vector3d(map.min[0], map.min[1], map.min[2]),
                      vector3d(map.max[0], map.max[1], map.max[2]));
  uint8_t* legos = block + m.legos;
  // This 32-bit sum cannot wrap, since that many records were shown to fit in a block with a
  // 32-bit size.
  for (uint32_t i = 0; i < m.small_count + m.large_count; ++i) {
    uint8_t* r = i < m.small_count ? legos + lego_small_bytes * i
                                   : legos + lego_small_bytes * m.small_count + lego_large_bytes * (i - m.small_count);
    if (lego_kind(r) != lego_kind_box) std::memset(r + lego_render_object_at, 0, 4);
  }
  auto* root = reinterpret_cast<lego_map_root_node*>(block);
  const uint32_t base = address_of(block);
  // Just these two words become addresses; the cell table and the cells keep offsets from the map
  // block.
  root->extra_block += base;
  root->legos += base;
  root->header[1] = base;
  return true;
}

const proximity_map* lego_map_proximity_map(const lego_map_root_node* map) {
  if (map == nullptr || map->header[1] != address_of(map)) return nullptr;
  return reinterpret_cast<const proximity_map*>(static_cast<uintptr_t>(map->extra_block));
}
