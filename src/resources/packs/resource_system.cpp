/*
 * Loads the table of contents, reserves the pack memory it asks for and divides that memory into
 * partitions according to one of its memory layouts. resource_system_start runs these steps in
 * that order, and resource_system_stop undoes them, partitions first, because their pools lie
 * inside the reserved regions. A later layout change goes through memory_layout_apply, directly or
 * by level name, and keeps the partitions whose descriptors stay the same. The table, the regions,
 * the partition list and the current layout index are shared global state, so the functions depend
 * on this order of calls.
 */
#include "resources/packs/resource_system.h"

#include <strings.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cstring>
#include <vector>

#include "common/call_log.h"
#include "common/host_path.h"
#include "core/base/process_flags.h"
#include "core/debug/debug.h"
#include "core/debug/host_file.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "resources/apk/apk_format.h"
#include "resources/apk/apk_registry.h"
#include "resources/handlers/level_descriptor_set.h"
#include "resources/mash/mash_info.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/resource_context.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

// Points into toc_block, so the two are set and cleared together.
ruvade_toc* g_ruvade_toc = nullptr;
const void* selected_level = nullptr;
// Region 0 is allocated at start. Region 1 gets a size but no base, and create_partition tests the
// base to tell whether a region has memory.
pack_memory_region pack_memory_regions[2] = {};
int32_t shared_pack_file = -1;

namespace {

bool started = false;
// Index of the layout the live partitions were made from; -1 until one is applied.
int32_t current_layout = -1;
uint8_t* toc_block = nullptr;
constexpr uint32_t pool_extra = 0x20000;         // each non-zero pool gets 128 KiB more
constexpr uint32_t heap_partition_extra = 0x10000;  // a kind-2 pool gets 64 KiB more
constexpr uint32_t heap_partition_slack = 4096;
constexpr uint32_t heap_partition_alignment = 4096;
constexpr float settle_step = 0.02f;

// This table and the next share the platform number as index, and entry 1 is the fallback for
// numbers of 3 and up.
const char* const platform_folders[3] = {"ps3", "pc", "xenon"};
const char* const pack_extensions[3] = {".PS3PACK", ".PCPACK", ".XEPACK"};

// Reads a plain record vector: count, slot array, then each record 4-aligned
// followed by its own members.
template <class T, class Members>
bool read_records(mash_info& info, mash_record_vector<T>& v, Members members) {
  v.count = info.read_prefix();
  v.data = nullptr;
  if (v.count != 0) {
    v.data = reinterpret_cast<T**>(info.take_array(0, 4, v.count, sizeof(T*)));
    if (v.data == nullptr) {
      v.count = 0;
      return false;
    }
    // All slots are cleared first, so a read that stops midway leaves no stale file value behind
    // as a pointer.
    for (uint32_t i = 0; i < v.count; ++i) v.data[i] = nullptr;
    for (uint32_t i = 0; i < v.count; ++i) {
      T* record = reinterpret_cast<T*>(info.take(0, 4, sizeof(T)));
      if (record == nullptr) {
        // Cut to the records already stored, so a walk over the vector stays on valid pointers.
        v.count = i;
        return false;
      }
      v.data[i] = record;
      if (!members(*record)) {
        // This record is already stored, hence i + 1, even though its members are incomplete.
        v.count = i + 1;
        return false;
      }
    }
  }
  v.capacity = v.count;
  // Bytes from the vector itself to the cursor after its last record.
  v.in_place_extent =
      static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) - reinterpret_cast<uintptr_t>(&v));
  // A count of 0 skips the loops, so a fault already recorded in info is still passed on here.
  return info.ok();
}

void free_toc() {
  if (g_ruvade_toc != nullptr) {
    // The string objects lie inside toc_block, so they must be finalized before the block is
    // freed.
    for (uint32_t i = 0; i < g_ruvade_toc->packs.count; ++i) g_ruvade_toc->packs[i]->name.finalize();
    g_ruvade_toc->name.finalize();
  }
  g_ruvade_toc = nullptr;
  if (toc_block != nullptr) memory_heap::get_default()->free(toc_block);
  toc_block = nullptr;
}

void free_pools() {
  // Region 0 alone owns heap memory; region 1 is simply reset.
  if (pack_memory_regions[0].base != nullptr) memory_heap::get_default()->mspace_free(pack_memory_regions[0].base);
  pack_memory_regions[0] = {};
  pack_memory_regions[1] = {};
}

void destroy_partition(uint32_t i) {
  resource_partition* p = resource_partition_list[i];
  if (p == nullptr) return;
  // The streamer is settled before unload_all and once more before the delete, so that neither
  // starts while earlier stream work is still under way.
  if (p->streamer.enabled) {
    p->streamer.wait_until_settled(nullptr, settle_step);
    p->unload_all();
    p->streamer.wait_until_settled(nullptr, settle_step);
  }
  delete p;
  resource_partition_list[i] = nullptr;
}

// A half-open byte range, measured from the start of its region.
struct used_range {
  uint64_t begin, end;
};

// The lowest offset of the region at which `size` bytes overlap none of the
// ranges; the kept partitions' pools stay where they are.
bool place_pool(std::vector<used_range>& ranges, uint64_t size, uint64_t region_size, uint64_t* offset) {
  // Sorting by start lets one pass find the first gap that is large enough.
  std::sort(ranges.begin(), ranges.end(), [](const used_range& a, const used_range& b) { return a.begin < b.begin; });
  uint64_t at = 0;
  for (const used_range& r : ranges) {
    // With ranges 0-4096 and 12288-16384, a size of 8192 moves to 4096 and stops there, as 4096 +
    // 8192 just reaches 12288. A size of 12288 moves on to 16384 and must then fit before the
    // region's end.
    if (at + size <= r.begin) break;
    // The test keeps the position from moving back when a range ends before one already passed.
    if (r.end > at) at = r.end;
  }
  if (at + size > region_size) return false;
  *offset = at;
  return true;
}

// Rounds up to 4096 bytes: 1 gives 4096 and 4097 gives 8192. A result above 32 bits, as from
// 0xFFFFF001, comes back as 0, which the caller tells apart from a true size of 0.
uint32_t rounded_slot_size(uint32_t size) {
  uint64_t r = (static_cast<uint64_t>(size) + 4095) & ~static_cast<uint64_t>(4095);
  return r > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(r);
}

// Compares the very fields create_partition reads, so equal descriptors would ask for the same
// partition again and the live one can stay.
bool descriptors_equal(const partition_descriptor& a, const partition_descriptor& b) {
  return a.kind == b.kind && a.slot_count == b.slot_count && a.slot_size[0] == b.slot_size[0] &&
         a.slot_size[1] == b.slot_size[1];
}

// Makes partition i of a layout; null (reported) when its pools do not fit.
resource_partition* create_partition(uint32_t i, const partition_descriptor& d, int32_t layout) {
  // Each pool is what its slots take (slot sizes rounded to whole pages, so
  // the slots cut from it stay inside it), plus room for a kind-2 heap.
  uint64_t pool_size[2];
  // For example, 3 slots of 5000 bytes take 3 * 8192 = 24576 bytes, and a kind-2 partition adds
  // 65536 to that for 90112.
  for (uint32_t j = 0; j < 2; ++j) {
    uint64_t slot = d.slot_size[j] == 0 ? 0 : rounded_slot_size(d.slot_size[j]);
    if (d.slot_size[j] != 0 && slot == 0) slot = 1ull << 33;  // does not fit anywhere
    pool_size[j] = slot * d.slot_count;
    if (d.kind == 2 && pool_size[j] != 0) pool_size[j] += heap_partition_extra;
  }
  uint64_t offset[2] = {0, 0};
  for (uint32_t j = 0; j < 2; ++j) {
    if (pool_size[j] == 0) continue;
    pack_memory_region& region = pack_memory_regions[j];
    if (region.base == nullptr) {
      // Pool 1 has no memory here; its slots get no second buffer.
      if (j == 1) {
        debug_printf("memory layout %d: partition %u asks for %llu bytes of \"VRML\" memory, which this platform has not\n",
                     layout, i, static_cast<unsigned long long>(pool_size[j]));
        pool_size[j] = 0;
        continue;
      }
      debug_printf("memory layout %d: partition %u needs %llu bytes, and there is no pack memory\n", layout, i,
                   static_cast<unsigned long long>(pool_size[j]));
      return nullptr;
    }
    // The ranges cover both the kept partitions and those made earlier in the same layout change,
    // since both are already in the list.
    std::vector<used_range> ranges;
    for (resource_partition* p : resource_partition_list) {
      if (p == nullptr || p->pools[j].size == 0) continue;
      uint64_t b = static_cast<uint64_t>(p->pools[j].base - region.base);
      ranges.push_back({b, b + p->pools[j].size});
    }
    if (!place_pool(ranges, pool_size[j], region.size, &offset[j])) {
      debug_printf("memory layout %d: partition %u needs %llu bytes of pool %u, which has %u bytes\n", layout, i,
                   static_cast<unsigned long long>(pool_size[j]), j, region.size);
      return nullptr;
    }
  }
  // Created after both pools have found a place, so the failure returns above have nothing to
  // clean up.
  resource_partition* p = new resource_partition(d.kind, i);
  for (uint32_t j = 0; j < 2; ++j) {
    pack_pool& pool = p->pools[j];
    pack_memory_region& region = pack_memory_regions[j];
    if (pool_size[j] == 0 || region.base == nullptr) continue;
    pool.base = region.base + offset[j];
    pool.size = static_cast<uint32_t>(pool_size[j]);
    pool.used = 0;
    // Raises the region's high-water mark; a pool placed in a gap below it changes nothing.
    if (offset[j] + pool_size[j] > region.used) region.used = static_cast<uint32_t>(offset[j] + pool_size[j]);
    // A kind-2 pool is handed whole to an arena and gets no slots; the other kinds are cut into
    // fixed slots below.
    if (d.kind == 2) {
      pool.heap = 1;
      pool.arena.init(pool.base, pool.size, heap_partition_slack, heap_partition_alignment);
    }
  }
  if (d.kind != 2) {
    for (uint32_t n = 0; n < d.slot_count; ++n) p->create_pack_slot(d.slot_size, -1);
  }
  return p;
}

}  // namespace

// ---- paths -----------------------------------------------------------------

mString platform_data_root(uint32_t platform) {
  // Outside pack mode the data lies directly under the host root. In pack mode platform 0 gives
  // the root followed by image\ps3\, and an unknown platform uses the pc folder.
  if (!pack_mode) return get_host_root_path();
  const char* folder = platform < 3 ? platform_folders[platform] : platform_folders[1];
  return mString(0, "%simage\\%s\\", get_host_root_path().c_str(), folder);
}

mString platform_pack_root(uint32_t platform) { return mString(platform_data_root(platform), "packs\\"); }

mString platform_pack_path(const char* pack_name) {
  // Clamped here as well, because the number also indexes pack_extensions; folder and extension
  // then belong to the same platform.
  uint32_t platform = resource_current_platform < 3 ? resource_current_platform : 1;
  return mString(0, "%s%s%s", platform_pack_root(platform).c_str(), pack_name, pack_extensions[platform]);
}

// ---- table of contents -----------------------------------------------------

namespace {

// What one table may ask for. Every slot is a pack's buffers and a handler
// per type, and every pool is reserved at boot: a damaged count or size must
// be refused before a partition, a slot or a pool is made, not found out by
// running out of memory (or by creating slots for ever when both slot sizes
// are 0 and no memory check stops it).
constexpr uint32_t max_slots_per_partition = 256;
// Kinds 0 to 2 are accepted.
constexpr uint32_t max_partition_kind = 2;
constexpr uint64_t max_pool_bytes = 0x40000000;  // 1 GiB: well inside a 32-bit address space

// Checks every layout, not just the one about to be used, so a later memory_layout_apply can rely
// on these limits for any index.
bool toc_limits_hold(const ruvade_toc* toc) {
  for (uint32_t j = 0; j < 2; ++j)
    if (toc->pool_size[j] > max_pool_bytes) {
      debug_printf("ruvade.toc: pool %u of %u bytes is larger than the %llu bytes a table may ask for\n", j,
                   toc->pool_size[j], static_cast<unsigned long long>(max_pool_bytes));
      return false;
    }
  for (uint32_t l = 0; l < toc->layouts.count; ++l) {
    const partition_descriptor* parts = toc->layouts[l]->partitions;
    for (uint32_t i = 0; i < partition_count; ++i) {
      const partition_descriptor& d = parts[i];
      if (d.kind > max_partition_kind) {
        debug_printf("ruvade.toc: memory layout %u: partition %u has kind %u\n", l, i, d.kind);
        return false;
      }
      if (d.slot_count > max_slots_per_partition) {
        debug_printf("ruvade.toc: memory layout %u: partition %u asks for %u slots, more than %u\n", l, i,
                     d.slot_count, max_slots_per_partition);
        return false;
      }
      for (uint32_t j = 0; j < 2; ++j) {
        // Multiplied in 64 bits: 256 slots of 1 GiB make 2^38, which 32 bits would wrap to 0. The
        // separate test of slot_size also refuses an oversized slot when slot_count is 0 and the
        // product says nothing.
        const uint64_t pool = static_cast<uint64_t>(d.slot_size[j]) * d.slot_count;
        if (d.slot_size[j] > max_pool_bytes || pool > max_pool_bytes) {
          debug_printf("ruvade.toc: memory layout %u: partition %u asks for %u slots of %u bytes in pool %u, more "
                       "than %llu bytes\n",
                       l, i, d.slot_count, d.slot_size[j], j, static_cast<unsigned long long>(max_pool_bytes));
          return false;
        }
      }
    }
  }
  return true;
}

}  // namespace

// Fixes the table up in place. The result points into bytes, so the caller must keep that buffer
// for as long as the table is used, and on null the caller still owns it.
ruvade_toc* ruvade_toc_fix_up(uint8_t* bytes, uint32_t size) {
  mash_info info(2, bytes, size, true);
  if (!info.ok()) {
    debug_printf("ruvade.toc: %u bytes do not hold a table of contents\n", size);
    return nullptr;
  }
  info.header->in_use = 1;
  ruvade_toc* toc = reinterpret_cast<ruvade_toc*>(info.take(0, 4, sizeof(ruvade_toc)));
  if (toc != nullptr) {
    // Name, packs and layouts are read through one moving cursor, so these reads must stay in the
    // order in which the data is stored.
    toc->name.unmash(info, toc, 0);
    read_records(info, toc->packs, [&](pack_toc_entry& e) {
      e.name.unmash(info, &e, 0);
      return info.ok();
    });
    // Each layout's 240-byte block follows its record at once.
    read_records(info, toc->layouts, [&](memory_layout& l) {
      l.partitions = reinterpret_cast<partition_descriptor*>(info.take(0, 4, sizeof(partition_descriptor) * partition_count));
      return l.partitions != nullptr;
    });
  }
  // The results of both read_records calls are dropped above; a fault in either shows up here
  // through info.
  if (toc == nullptr || !info.ok()) {
    debug_printf("ruvade.toc: the table of contents does not fit its %u bytes\n", size);
    return nullptr;
  }
  if (!toc_limits_hold(toc)) return nullptr;
  // Names are counted once the table is accepted. A refused table is dropped by ruvade_toc_load as
  // plain bytes, with no finalize.
  toc->name.count_instance();
  for (uint32_t i = 0; i < toc->packs.count; ++i) toc->packs[i]->name.count_instance();
  // ruvade_toc_find does a binary search, so it needs strictly rising hashes; equal neighbours are
  // reported too. The table is still used, because packs may be found even so.
  for (uint32_t i = 1; i < toc->packs.count; ++i)
    if (toc->packs[i - 1]->name_hash >= toc->packs[i]->name_hash) {
      debug_printf("ruvade.toc: the packs are not sorted by name hash at %u; lookups may miss\n", i);
      break;
    }
  return toc;
}

// A null path gives an empty string.
std::string resource_path_shown(const char* path) {
  return path != nullptr ? platform::host_path_from_windows(path) : std::string();
}

// On success the buffer passes to toc_block, which free_toc releases later; the caller stores the
// returned pointer in g_ruvade_toc. Every failure returns null and leaves toc_block as it was.
ruvade_toc* ruvade_toc_load() {
  mString path(platform_data_root(resource_current_platform), "ruvade.toc");
  const std::string shown = resource_path_shown(path.c_str());
  // A folder (or a device) of that name opens on some hosts and reads as
  // nothing on others: either way it is no table of contents, and saying
  // "cannot open" would send the user looking for a missing file.
  std::error_code error;
  // The error_code form does not throw for a missing path; such a path passes this test and is
  // reported by the failed open below.
  const std::filesystem::file_status status = std::filesystem::status(shown, error);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    debug_printf("ruvade.toc: %s is not a regular file%s\n", shown.c_str(),
                 std::filesystem::is_directory(status) ? " but a folder" : "");
    return nullptr;
  }
  host_file file;
  if (!file.open(path.c_str(), host_file_read)) {
    debug_printf("ruvade.toc: cannot open %s\n", shown.c_str());
    return nullptr;
  }
  int32_t size = file.get_size();
  if (size <= 0) {
    debug_printf("ruvade.toc: %s is empty\n", shown.c_str());
    return nullptr;
  }
  uint8_t* bytes = static_cast<uint8_t*>(memory_heap::get_default()->alloc(static_cast<uint32_t>(size), 16));
  if (bytes == nullptr) return nullptr;
  uint32_t got = file.read(bytes, static_cast<uint32_t>(size));
  file.close();
  // A short read is not fixed up at all, since the size in the file no longer matches the bytes at
  // hand.
  ruvade_toc* toc = got == static_cast<uint32_t>(size) ? ruvade_toc_fix_up(bytes, got) : nullptr;
  if (got != static_cast<uint32_t>(size)) debug_printf("ruvade.toc: read %u of %d bytes\n", got, size);
  // Covers both a short read and a refused table.
  if (toc == nullptr) {
    memory_heap::get_default()->free(bytes);
    return nullptr;
  }
  toc_block = bytes;
  return toc;
}

bool toc_header_matches(const uint32_t words[4]) {
  return words[0] == 1 && words[1] == 3061 && words[2] == 3072 && words[3] == 3061;
}

// Binary search over the packs; null when there is no table or no such hash. With hashes 10, 20
// and 30, a search for 30 looks at index 1, moves lo to 2 and finds it there.
pack_toc_entry* ruvade_toc_find(const ruvade_toc* toc, uint32_t name_hash) {
  if (toc == nullptr) return nullptr;
  int32_t lo = 0;
  int32_t hi = static_cast<int32_t>(toc->packs.count);
  while (lo < hi) {
    // lo and hi bound a half-open range, so an empty table ends the loop before any entry is read.
    int32_t mid = (lo + hi) / 2;
    uint32_t h = toc->packs[mid]->name_hash;
    if (name_hash < h)
      hi = mid;
    else if (name_hash > h)
      lo = mid + 1;
    else
      return toc->packs[mid];
  }
  return nullptr;
}

// ---- layouts -----------------------------------------------------------------

int32_t memory_layout_current() { return current_layout; }

// Switches to another layout while partitions with an unchanged descriptor keep their place and
// contents. Returns false with nothing changed when there is no table or the index is out of
// range; false after that point means that some partition could not be made while the others were.
bool memory_layout_apply(int32_t index) {
  if (g_ruvade_toc == nullptr) {
    debug_printf("memory layout %d: no table of contents is loaded\n", index);
    return false;
  }
  // A forced layout in the table overrides whatever index was passed, before the range check, so
  // it is checked as well.
  if (g_ruvade_toc->forced_layout != -1) index = g_ruvade_toc->forced_layout;
  if (index < 0 || static_cast<uint32_t>(index) >= g_ruvade_toc->layouts.count) {
    debug_printf("memory layout %d: the table of contents has %u layouts\n", index, g_ruvade_toc->layouts.count);
    return false;
  }
  const partition_descriptor* next = g_ruvade_toc->layouts[static_cast<uint32_t>(index)]->partitions;
  // Null before the first layout, in which case nothing is kept.
  const partition_descriptor* now =
      current_layout >= 0 ? g_ruvade_toc->layouts[static_cast<uint32_t>(current_layout)]->partitions : nullptr;
  // The list may still be empty; new entries are null, which the loops below accept.
  if (resource_partition_list.size() < partition_count) resource_partition_list.resize(partition_count, nullptr);
  bool keep[partition_count];
  for (uint32_t i = 0; i < partition_count; ++i)
    keep[i] = now != nullptr && resource_partition_list[i] != nullptr && descriptors_equal(now[i], next[i]);
  // Every changed partition goes before any new one is made, so that its pool space is free when
  // create_partition looks for a gap.
  for (uint32_t i = 0; i < partition_count; ++i)
    if (!keep[i]) destroy_partition(i);
  // With pools placed around the kept ones, the high-water mark is what
  // the live partitions use.
  for (pack_memory_region& r : pack_memory_regions) r.used = 0;
  for (resource_partition* p : resource_partition_list)
    for (uint32_t j = 0; p != nullptr && j < 2; ++j)
      if (p->pools[j].size != 0) {
        // End of the pool as an offset in its region: a pool at 4096 with 8192 bytes gives 12288.
        uint32_t end = static_cast<uint32_t>(p->pools[j].base - pack_memory_regions[j].base) + p->pools[j].size;
        if (end > pack_memory_regions[j].used) pack_memory_regions[j].used = end;
      }
  bool ok = true;
  for (uint32_t i = 0; i < partition_count; ++i) {
    if (keep[i]) continue;
    // A failure leaves a null entry and the loop goes on with the remaining partitions.
    resource_partition_list[i] = create_partition(i, next[i], index);
    if (resource_partition_list[i] == nullptr && (next[i].slot_count != 0 || next[i].kind == 2)) ok = false;
  }
  // Recorded after a partial failure too, because the partitions that do exist follow this layout.
  // The failed ones are null in the list, so the next call tries them again even for the same
  // index.
  current_layout = index;
  {
    // Reset under the lock, so that lookups do not go on with a directory chosen before the
    // partitions changed.
    recursive_lock_guard guard(&resource_system_lock);
    current_pack_directory = nullptr;
  }
  return ok;
}

namespace {

// Keeps the detailed outcome, which the bool of select_level_layout cannot carry, for
// select_level_layout_outcome.
level_selection last_level_selection = level_selection::no_level_set;

level_selection select_level(const char* level_name) {
  // The level descriptor set is looked up in the first slot of partition 0, so a pack holding it
  // must be loaded there before a level can be chosen.
  worldly_pack_slot* slot = resource_partition_first_slot(0);
  void* found = slot != nullptr ? slot->get_resource(resource_key(compute_string_hash("level"), 1), nullptr, nullptr)
                                : nullptr;
  if (found == nullptr) {
    debug_printf("select_level_layout: no level descriptor set \"level\" is loaded\n");
    return level_selection::no_level_set;
  }
  const level_descriptor_set* set = static_cast<const level_descriptor_set*>(found);
  // A count without an array cannot be searched, so this is refused before find is called.
  if (set->descriptors.data == nullptr && set->descriptors.count != 0) {
    debug_printf("select_level_layout: the level descriptor set is not fixed up\n");
    return level_selection::no_such_level;
  }
  if (const level_descriptor* level = set->find(level_name)) {
    // Set before the layout is applied, so it names the chosen level even when the outcome is
    // layout_refused.
    selected_level = level;
    return memory_layout_apply(static_cast<int32_t>(level->layout_index)) ? level_selection::chosen
                                                                            : level_selection::layout_refused;
  }
  debug_printf("select_level_layout: no level named %s\n", level_name != nullptr ? level_name : "(null)");
  return level_selection::no_such_level;
}

}  // namespace

// True for chosen alone; each call overwrites the stored outcome.
bool select_level_layout(const char* level_name) {
  last_level_selection = select_level(level_name);
  return last_level_selection == level_selection::chosen;
}

level_selection select_level_layout_outcome() { return last_level_selection; }

// ---- start ---------------------------------------------------------------------

void resource_system_stop() {
  // Partitions go first: their pools lie in the regions that free_pools returns to the heap.
  for (uint32_t i = 0; i < resource_partition_list.size(); ++i) {
    delete resource_partition_list[i];
    resource_partition_list[i] = nullptr;
  }
  // An empty list is one of the signs by which resource_system_start knows there is nothing to
  // stop.
  resource_partition_list.clear();
  current_layout = -1;
  selected_level = nullptr;
  last_level_selection = level_selection::no_level_set;
  // Null pointers are accepted here and in free_pools, so stopping a system that never loaded a
  // table is fine.
  free_toc();
  free_pools();
  {
    recursive_lock_guard guard(&resource_system_lock);
    current_pack_directory = nullptr;
  }
  started = false;
}

void resource_system_start() {
  platform::call_log_record("engine", "resource_system_start");
  // Any leftover state counts, not just the started flag, so a second start does not leak the
  // earlier table or partitions.
  if (started || g_ruvade_toc != nullptr || !resource_partition_list.empty()) resource_system_stop();
  resource_partition_list.reserve(8);
  resource_context_lock = recursive_lock{};
  current_layout = -1;
  shared_pack_file = -1;
  // In pack mode no table is loaded here, so there are no regions and no partitions after the
  // start.
  if (!pack_mode) {
    g_ruvade_toc = ruvade_toc_load();
    if (g_ruvade_toc != nullptr) {
      for (uint32_t j = 0; j < 2; ++j) {
        // A size of 0 stays 0, while 0x100000 becomes 0x120000. The sum is made in 64 bits so that
        // it cannot wrap.
        uint64_t size = g_ruvade_toc->pool_size[j] == 0 ? 0 : static_cast<uint64_t>(g_ruvade_toc->pool_size[j]) + pool_extra;
        if (size > 0xFFFFF000u) {
          debug_printf("ruvade.toc: pool %u of %u bytes is too large\n", j, g_ruvade_toc->pool_size[j]);
          size = 0;
        }
        pack_memory_regions[j].size = static_cast<uint32_t>(size);
        pack_memory_regions[j].used = 0;
      }
      if (pack_memory_regions[0].size != 0) {
        pack_memory_regions[0].base =
            static_cast<uint8_t*>(memory_heap::get_default()->mspace_alloc(pack_memory_regions[0].size, 4096));
        // The size is cleared along with the missing base, so the region does not claim memory it
        // lacks.
        if (pack_memory_regions[0].base == nullptr) pack_memory_regions[0].size = 0;
      }
      // Layout 0 is the default unless the table forces another. The result is not used: the start
      // completes even when some partition could not be made.
      memory_layout_apply(0);
    }
  }
  // The renderer lends its handles when it sets up (resource_renderer).
  apk_vrml_base = nullptr;
  // The lookup keeps a restart from registering the handler a second time.
  if (apk_find_section_handler(apk_tag("VRML")) == nullptr) apk_register_vrml_section_handler();
  // Set even when no table could be loaded, so callers that need one must test g_ruvade_toc
  // instead.
  started = true;
}

bool resource_system_started() { return started; }
