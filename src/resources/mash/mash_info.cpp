/*
 * Splits a resource into its two streams, hands out checked pieces of them and reports what went
 * wrong. The first fault sticks: take_checked and copy_data_section then return null, so a walk
 * can run on and be judged once at its end. The debug line gives offsets from the streams' own
 * starts, even for a walk measured from the origin.
 */
#include "resources/mash/mash_info.h"

#include <cstring>

#include "core/debug/debug.h"
#include "resources/mash/mash_memory.h"

namespace {

const char* fault_text(uint32_t why) {
  switch (why) {
    case mash_fault_bad_header: return "header end offset outside the resource";
    case mash_fault_overrun: return "read past the end of a stream";
    case mash_fault_unknown_class: return "unknown class hash";
    case mash_fault_unbuilt_class: return "class has no class table";
    case mash_fault_wrong_class: return "class does not derive from the declared type";
    case mash_fault_class_too_large: return "class larger than the room left";
    case mash_fault_bad_section: return "bad section index";
    case mash_fault_bad_count: return "count too large";
    case mash_fault_misaligned: return "object off its class's alignment";
    case mash_fault_bad_marker: return "presence byte missing where an object must follow";
    default: return "fault";
  }
}

}  // namespace

mash_info::mash_info(uint32_t mode_, uint8_t* bytes, uint32_t size_, bool has_header)
    : mode(mode_), reserved0(0), header(nullptr), base{bytes, bytes}, cursor{0, 0}, size{0, 0},
      fault(mash_fault_none) {
  if (!has_header) {
    size[0] = size_;
    base[1] = bytes + size_;
    return;
  }
  if (bytes == nullptr || size_ < sizeof(mash_header)) {
    fail(mash_fault_bad_header);
    return;
  }
  header = reinterpret_cast<mash_header*>(bytes);
  uint32_t d = header->data_end;
  if (d < sizeof(mash_header) || d > size_) {
    // Both streams stay empty: nothing can be read from a resource whose
    // streams are not where its header says.
    debug_printf("mash: header end offset %u outside a resource of %u bytes\n", d, size_);
    fail(mash_fault_bad_header);
    return;
  }
  // For 100 bytes with data_end 64, stream 0 covers 0 to 64 with its cursor at 16, leaving 48
  // bytes, and stream 1 has the 36 bytes from 64. A data_end equal to the size leaves stream 1
  // empty.
  base[1] = bytes + d;
  size[0] = d;
  size[1] = size_ - d;
  cursor[0] = sizeof(mash_header);
}

void mash_info::set_section(uint32_t index, uint8_t* b, uint32_t s) {
  if (index > 1) {
    fail(mash_fault_bad_section);
    return;
  }
  // Gives new bytes but keeps a recorded fault, so a failed walk cannot be revived this way.
  base[index] = b;
  size[index] = s;
  cursor[index] = 0;
}

__thread const mash_info* mash_origin_walk_source = nullptr;

void mash_report_fault(uint32_t why, const uint8_t* base0, uint32_t cursor0, uint32_t size0, const uint8_t* base1,
                       uint32_t cursor1, uint32_t size1) {
  // A walk's copy measured from the origin is reported as its source would
  // be: from the streams' own starts.
  mash_info at(2, nullptr, 0, false);
  at.base[0] = const_cast<uint8_t*>(base0);
  at.base[1] = const_cast<uint8_t*>(base1);
  at.cursor[0] = cursor0;
  at.cursor[1] = cursor1;
  at.size[0] = size0;
  at.size[1] = size1;
  if (const mash_info* source = mash_origin_walk_source) mash_move_from_origin(at, *source);
  debug_printf("mash: %s (stream 0 at %u of %u, stream 1 at %u of %u)\n", fault_text(why), at.cursor[0],
               at.size[0], at.cursor[1], at.size[1]);
}

uint8_t* mash_info::take_checked(uint32_t section, uint32_t alignment, uint32_t bytes) {
  align(section, alignment);
  if (fault != mash_fault_none) return nullptr;
  // Compared with the room left, as cursor plus bytes could wrap. The alignment step stays taken
  // on an overrun.
  if (bytes > room(section)) {
    fail(mash_fault_overrun);
    return nullptr;
  }
  uint8_t* p = here(section);
  cursor[section] += bytes;
  return p;
}

uint8_t* mash_info::copy_data_section() {
  if (fault != mash_fault_none) return nullptr;
  uint32_t n = room(0);
  // At least one byte is requested, so null means a failed allocation and not an empty rest.
  uint8_t* copy = static_cast<uint8_t*>(mash_aligned_alloc(n ? n : 1, 64));
  if (copy == nullptr) {
    fail(mash_fault_overrun);
    return nullptr;
  }
  // here(0) still depends on the old base and cursor, so the copy comes before they are replaced.
  if (n) std::memcpy(copy, here(0), n);
  base[0] = copy;
  cursor[0] = 0;
  // The copy is all that stream 0 is now; its size must say so, or a check
  // against it would let reads run past the copy.
  size[0] = n;
  return copy;
}
