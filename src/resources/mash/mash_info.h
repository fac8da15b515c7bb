#pragma once
// Read cursor over a mashed image: the data stream (0) and the prefix stream (1).
//
// Every unmash step moves these cursors. Each move is checked against its
// stream: a read that would leave the stream records a fault, reports it once
// through debug_printf and leaves the cursor where it was; every later read
// fails at once. A loader runs the walk, then tests ok() and abandons the
// load (no post_unmash) when a fault was recorded. Nothing is allocated while
// a walk runs, so an abandoned load leaves nothing to free.
//
// Alignment is of the absolute address (base + cursor), as the images are
// laid out for the addresses their pack memory has.

#include <cstddef>
#include <cstdint>

// The 16 bytes in front of a mashed resource that carries a header.
struct mash_header {
  uint32_t unused0;      // not read
  uint32_t root_offset;  // offset of the root object from the resource start
  uint32_t data_end;     // end of the data stream, from the resource start, header included
  uint8_t in_use;        // 1 while an object fixed up in place lives on these bytes
  uint8_t unused1[3];    // not read
};
static_assert(sizeof(mash_header) == 16);
static_assert(offsetof(mash_header, root_offset) == 4);
static_assert(offsetof(mash_header, data_end) == 8);
static_assert(offsetof(mash_header, in_use) == 12);

// Presence byte of a pointer member that has a target; any other value: null.
inline constexpr uint8_t mash_present = 0xAF;
// Fill in front of polymorphic objects.
inline constexpr uint8_t mash_fill = 0xA1;

// Why a walk stopped. The first fault is kept.
enum mash_fault : uint32_t {
  mash_fault_none = 0,
  mash_fault_bad_header,      // header end offset outside the resource, or a resource shorter than its header
  mash_fault_overrun,         // a read or a placement past the end of its stream
  mash_fault_unknown_class,   // class-name hash not in the class registry
  mash_fault_unbuilt_class,   // class known by name, but no class table was registered for it
  mash_fault_wrong_class,     // class does not derive from the type the member declares
  mash_fault_class_too_large, // class larger than the room left in its stream
  mash_fault_bad_section,     // a section index other than 0 or 1
  mash_fault_bad_count,       // a count whose bytes cannot exist (overflows 32 bits)
  mash_fault_misaligned,      // an object placed off the alignment its class needs
  mash_fault_bad_marker,      // a presence byte other than 0xAF where the format always has an object
};

struct mash_info {
  uint32_t mode;         // 2 for every reader; not consulted by the walk
  uint32_t reserved0;    // 0
  mash_header* header;   // null for bytes without a header
  uint8_t* base[2];      // start of stream 0 and stream 1
  uint32_t cursor[2];    // read offset of each stream from its base
  uint32_t size[2];      // byte size of each stream
  uint32_t fault;        // mash_fault: the first fault of this walk

  // mode is stored; with a header, stream 0 runs from 16 to the header's end
  // offset and stream 1 from there to size. A header whose end offset lies
  // outside [16, size] faults (mash_fault_bad_header) and leaves both streams empty.
  mash_info(uint32_t mode, uint8_t* bytes, uint32_t size, bool has_header);

  // Gives a stream other bytes (base, size, cursor 0).
  void set_section(uint32_t index, uint8_t* base, uint32_t size);

  // Skips 0xA1 fill bytes, then rounds the cursor (offset from the section's
  // base) down to a multiple of 4.
  void skip_padding(uint32_t section);

  // Copies the unread rest of stream 0 into a block from aligned_alloc
  // (alignment 64), makes it stream 0 (cursor 0, size = the bytes copied) and
  // returns it; the caller owns it (aligned_free). Null when the allocation
  // fails (fault recorded).
  uint8_t* copy_data_section();

  bool ok() const { return fault == mash_fault_none; }
  // Records a fault (the first one is kept) and reports it through debug_printf.
  void fail(mash_fault why);

  // Address of the cursor of a section.
  uint8_t* here(uint32_t section) const { return base[section] + cursor[section]; }
  // Bytes left in a section (0 after a fault).
  uint32_t room(uint32_t section) const;

  // Moves the cursor up until base + cursor is a multiple of alignment (a power
  // of two). An alignment step that would pass the end stops at the end: it
  // reads nothing, and whatever is read next faults.
  void align(uint32_t section, uint32_t alignment);
  // Aligns, then takes `bytes` bytes: their address, or null on a fault.
  uint8_t* take(uint32_t section, uint32_t alignment, uint32_t bytes);
  // take() one check at a time, recording the first fault: its slow path.
  uint8_t* take_checked(uint32_t section, uint32_t alignment, uint32_t bytes);
  // A string's text: take(section, 1, length + 1), then align(section, 4)
  // when it was had, in one move.
  uint8_t* take_text(uint32_t section, uint32_t length);
  // take() of count elements of elem_size bytes (count × elem_size checked).
  uint8_t* take_array(uint32_t section, uint32_t alignment, uint32_t count, uint32_t elem_size);
  // Advances by bytes without aligning; false on a fault.
  bool skip(uint32_t section, uint32_t bytes);

  // A vector count or string length: stream 1 aligned to 4, one u32. 0 on a fault.
  uint32_t read_prefix();
  // A presence byte: one byte of stream 1, no alignment. True for 0xAF.
  bool read_presence();
};
static_assert(sizeof(mash_info) == 40);
static_assert(offsetof(mash_info, header) == 8);
static_assert(offsetof(mash_info, base) == 12);
static_assert(offsetof(mash_info, cursor) == 20);
static_assert(offsetof(mash_info, size) == 28);

// The cursor moves are inline: a fix-up makes several for every object, and
// each is a few compares when nothing is wrong.

inline uint32_t mash_info::room(uint32_t section) const {
  if (section > 1 || fault != mash_fault_none || cursor[section] > size[section]) return 0;
  return size[section] - cursor[section];
}

inline void mash_info::align(uint32_t section, uint32_t alignment) {
  if (section > 1) {
    fail(mash_fault_bad_section);
    return;
  }
  if (fault != mash_fault_none || alignment <= 1) return;
  uintptr_t at = reinterpret_cast<uintptr_t>(base[section]) + cursor[section];
  uint32_t pad = static_cast<uint32_t>((alignment - (at & (alignment - 1))) & (alignment - 1));
  if (pad == 0) return;
  uint32_t left = size[section] > cursor[section] ? size[section] - cursor[section] : 0;
  cursor[section] += pad < left ? pad : left;
}

inline uint8_t* mash_info::take(uint32_t section, uint32_t alignment, uint32_t bytes) {
  // The common case in one pass over the cursor: a good section, no fault
  // yet, and room for the padding and the bytes. Anything else takes the
  // step by step path, which reports what went wrong. Marked as expected so
  // the good case is laid out as the straight path of every fix-up.
  if (__builtin_expect(section <= 1 && fault == mash_fault_none, 1)) {
    const uint32_t at = cursor[section];
    const uint32_t end = size[section];
    uint8_t* const p = base[section] + at;
    const uint32_t pad =
        alignment <= 1 ? 0u : static_cast<uint32_t>((0u - reinterpret_cast<uintptr_t>(p)) & (alignment - 1));
    if (__builtin_expect(at <= end && pad <= end - at && bytes <= end - at - pad, 1)) {
      cursor[section] = at + pad + bytes;
      return p + pad;
    }
  }
  return take_checked(section, alignment, bytes);
}

inline uint8_t* mash_info::take_text(uint32_t section, uint32_t length) {
  if (__builtin_expect(section <= 1 && fault == mash_fault_none, 1)) {
    const uint32_t at = cursor[section];
    const uint32_t end = size[section];
    uint8_t* const p = base[section] + at;
    if (__builtin_expect(at <= end && length < end - at, 1)) {
      // The step to 4-alignment stops at the end, as align() does.
      const uint32_t next = at + length + 1;
      const uint32_t pad = static_cast<uint32_t>((0u - reinterpret_cast<uintptr_t>(p + length + 1)) & 3u);
      cursor[section] = pad <= end - next ? next + pad : end;
      return p;
    }
  }
  uint8_t* p = take_checked(section, 1, length + 1);
  if (p != nullptr) align(section, 4);
  return p;
}

inline uint8_t* mash_info::take_array(uint32_t section, uint32_t alignment, uint32_t count, uint32_t elem_size) {
  uint32_t bytes;
  if (__builtin_mul_overflow(count, elem_size, &bytes)) {
    fail(mash_fault_bad_count);
    return nullptr;
  }
  return take(section, alignment, bytes);
}

inline bool mash_info::skip(uint32_t section, uint32_t bytes) {
  if (section > 1) {
    fail(mash_fault_bad_section);
    return false;
  }
  if (fault != mash_fault_none) return false;
  if (bytes > room(section)) {
    fail(mash_fault_overrun);
    return false;
  }
  cursor[section] += bytes;
  return true;
}

inline uint32_t mash_info::read_prefix() {
  // take(1, 4, 4)'s good case, giving the word itself: a fix-up reads a
  // prefix for every vector and string, and a pointer from take() would
  // have to be tested again here.
  if (__builtin_expect(fault == mash_fault_none, 1)) {
    const uint32_t at = cursor[1];
    const uint32_t end = size[1];
    const uint8_t* const p = base[1] + at;
    const uint32_t pad = static_cast<uint32_t>((0u - reinterpret_cast<uintptr_t>(p)) & 3u);
    if (__builtin_expect(at <= end && end - at >= 4 && pad <= end - at - 4, 1)) {
      cursor[1] = at + pad + 4;
      uint32_t v;
      __builtin_memcpy(&v, p + pad, 4);
      return v;
    }
  }
  const uint8_t* p = take_checked(1, 4, 4);
  if (p == nullptr) return 0;
  uint32_t v;
  __builtin_memcpy(&v, p, 4);
  return v;
}

inline bool mash_info::read_presence() {
  const uint8_t* p = take(1, 1, 1);
  return p != nullptr && *p == mash_present;
}

inline void mash_info::skip_padding(uint32_t section) {
  if (section > 1) {
    fail(mash_fault_bad_section);
    return;
  }
  if (fault != mash_fault_none) return;
  const uint8_t* b = base[section];
  uint32_t at = cursor[section];
  const uint32_t end = size[section];
  while (at < end && b[at] == mash_fill) ++at;
  // An object whose own first byte is 0xA1 was skipped into; it starts at a
  // multiple of 4, so rounding down finds it again.
  cursor[section] = at & ~3u;
}
