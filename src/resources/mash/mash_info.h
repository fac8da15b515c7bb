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

  // True when `pad` bytes and then `bytes` bytes fit between offset `at`
  // and the end of a section (0 or 1): the fast paths' one bounds check.
  bool fits(uint32_t section, uint32_t at, uint32_t pad, uint32_t bytes) const;

  // The address `offset` bytes from a section's base. Made in integers: a
  // walk measured from the origin (see mash_walk_origin) has a base that is
  // no object's address and offsets past 2^31 from it, so a position is
  // never the base pointer plus an offset.
  uint8_t* address(uint32_t section, uint32_t offset) const {
    return reinterpret_cast<uint8_t*>(reinterpret_cast<uintptr_t>(base[section]) + offset);
  }
  // Address of the cursor of a section.
  uint8_t* here(uint32_t section) const { return address(section, cursor[section]); }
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
  // take_checked() run on a copy of this cursor, which then comes back: the
  // slow path of the inline reads. A walk that keeps its cursor in its own
  // frame thus never hands that cursor's address to a call, so the compiler
  // may keep it in registers across the stores into the loaded bytes (the
  // tree builds without type-based aliasing: a store through any pointer
  // could otherwise overwrite a cursor whose address got out).
  uint8_t* take_detached(uint32_t section, uint32_t alignment, uint32_t bytes) {
    mash_info copy = *this;
    uint8_t* p = copy.take_checked(section, alignment, bytes);
    // Only what the step may move comes back, the section's cursor and the
    // fault: the rest stays as it was, so a walk's compiler still knows it
    // after a slow step.
    if (section <= 1) cursor[section] = copy.cursor[section];
    fault = copy.fault;
    return p;
  }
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

// True when two cursors read the same streams (bases and sizes).
inline bool mash_same_streams(const mash_info& a, const mash_info& b) {
  return a.base[0] == b.base[0] && a.base[1] == b.base[1] && a.size[0] == b.size[0] && a.size[1] == b.size[1];
}

// Walking from the origin.
//
// A walk may run on a copy of its cursor whose streams are measured from one
// fixed address, the origin, instead of from their own starts: each base is
// the origin, each cursor and size the distance from it. Streams and
// positions stay the same (a position is base + cursor, the room left is
// size - cursor), so every read behaves exactly as on the original; but with
// the base a constant the compiler folds it into the addressing of every
// move, and keeps one word less per stream in registers. Code that reads the
// fields itself must take a position as address(section, cursor), never a
// cursor alone; the low two bits of a cursor still hold, as only streams
// starting on a multiple of 4 are measured from the origin.
//
// The origin is the lowest address a process may map (65536, below every
// stream). No object lies there, so nothing adds to or subtracts from it
// as a pointer: every position and distance measured from it is made in
// integers (mash_info::address), and the compiler still folds the constant
// into the addressing of each move.
inline constexpr uintptr_t mash_walk_origin_address = 0x10000;
inline uint8_t* mash_walk_origin() { return reinterpret_cast<uint8_t*>(mash_walk_origin_address); }

// The distance of a stream's start from the origin.
inline uint32_t mash_origin_distance(const uint8_t* start) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(start) - mash_walk_origin_address);
}

// The cursor a walk from the origin was made from, while one runs on this
// thread (null otherwise): fault reports made during the walk give offsets
// from the streams' own starts with it.
extern __thread const mash_info* mash_origin_walk_source;

// True when both streams are measured from the origin.
inline bool mash_at_origin(const mash_info& info) {
  return info.base[0] == mash_walk_origin() && info.base[1] == mash_walk_origin();
}

// Measures both streams from the origin. False, with nothing changed, when a
// stream cannot be: its start is below the origin or off 4-alignment, its
// end lies beyond 32 bits from the origin, or its cursor lies past its end
// (a cursor no read can use; the general walk reports it).
inline bool mash_move_to_origin(mash_info& info) {
  if constexpr (sizeof(uintptr_t) != sizeof(uint32_t)) {
    return false;
  } else {
    const uintptr_t origin = mash_walk_origin_address;
    const uintptr_t start0 = reinterpret_cast<uintptr_t>(info.base[0]);
    const uintptr_t start1 = reinterpret_cast<uintptr_t>(info.base[1]);
    auto measurable = [origin](uintptr_t start, uint32_t cursor, uint32_t size) {
      return start >= origin && (start & 3u) == 0 && cursor <= size && size <= UINT32_MAX - (start - origin);
    };
    if (!measurable(start0, info.cursor[0], info.size[0]) || !measurable(start1, info.cursor[1], info.size[1]))
      return false;
    const uint32_t shift0 = static_cast<uint32_t>(start0 - origin);
    const uint32_t shift1 = static_cast<uint32_t>(start1 - origin);
    info.base[0] = mash_walk_origin();
    info.base[1] = mash_walk_origin();
    info.cursor[0] += shift0;
    info.cursor[1] += shift1;
    info.size[0] += shift0;
    info.size[1] += shift1;
    return true;
  }
}

// Measures each stream that is measured from the origin from the start
// `source` gives it again (nothing for a source that is itself measured
// from the origin).
inline void mash_move_from_origin(mash_info& info, const mash_info& source) {
  if (info.base[0] == mash_walk_origin()) {
    const uint32_t shift = mash_origin_distance(source.base[0]);
    info.base[0] = source.base[0];
    info.cursor[0] -= shift;
    info.size[0] -= shift;
  }
  if (info.base[1] == mash_walk_origin()) {
    const uint32_t shift = mash_origin_distance(source.base[1]);
    info.base[1] = source.base[1];
    info.cursor[1] -= shift;
    info.size[1] -= shift;
  }
}
static_assert(offsetof(mash_info, header) == 8);
static_assert(offsetof(mash_info, base) == 12);
static_assert(offsetof(mash_info, cursor) == 20);
static_assert(offsetof(mash_info, size) == 28);

// The cursor moves are inline: a fix-up makes several for every object, and
// each is a few compares when nothing is wrong.

// Reports a fault with where both cursors stood. Takes the words, not the
// cursor, so that failing never passes a cursor's address out (see
// take_detached).
void mash_report_fault(uint32_t why, const uint8_t* base0, uint32_t cursor0, uint32_t size0, const uint8_t* base1,
                       uint32_t cursor1, uint32_t size1);

inline void mash_info::fail(mash_fault why) {
  if (fault != mash_fault_none) return;
  fault = why;
  mash_report_fault(why, base[0], cursor[0], size[0], base[1], cursor[1], size[1]);
}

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

inline bool mash_info::fits(uint32_t section, uint32_t at, uint32_t pad, uint32_t bytes) const {
  // The offset within the section, then the padding, then the bytes.
  // Padding (at most an alignment less one) and a byte count known where
  // this is inlined add up without overflow, so they are one compare.
  const uint32_t end = size[section];
  if (__builtin_constant_p(bytes) && bytes <= 0x10000u && __builtin_constant_p(pad <= 0x10000u) && pad <= 0x10000u) {
    // The end of the move neither wraps nor passes the end of the section.
    const uint32_t next = at + pad + bytes;
    return next >= at && next <= end;
  }
  if (at > end) return false;
  const uint32_t left = end - at;
  return pad <= left && bytes <= left - pad;
}

inline uint8_t* mash_info::take(uint32_t section, uint32_t alignment, uint32_t bytes) {
  // The common case in one pass over the cursor: a good section, no fault
  // yet, and room for the padding and the bytes. Anything else takes the
  // step by step path, which reports what went wrong. Marked as expected so
  // the good case is laid out as the straight path of every fix-up.
  if (__builtin_expect(section <= 1 && fault == mash_fault_none, 1)) {
    const uint32_t at = cursor[section];
    uint8_t* const p = address(section, at);
    const uint32_t pad =
        alignment <= 1 ? 0u : static_cast<uint32_t>((0u - reinterpret_cast<uintptr_t>(p)) & (alignment - 1));
    if (__builtin_expect(fits(section, at, pad, bytes), 1)) {
      cursor[section] = at + pad + bytes;
      return p + pad;
    }
  }
  return take_detached(section, alignment, bytes);
}

inline uint8_t* mash_info::take_text(uint32_t section, uint32_t length) {
  if (__builtin_expect(section <= 1 && fault == mash_fault_none, 1)) {
    const uint32_t at = cursor[section];
    uint8_t* const p = address(section, at);
    const uint32_t end = size[section];
    const uint32_t left = end - at;
    if (__builtin_expect(at <= end && length < left, 1)) {
      // The step to 4-alignment stops at the end, as align() does.
      const uint32_t next = at + length + 1;
      const uint32_t pad = static_cast<uint32_t>((0u - (reinterpret_cast<uintptr_t>(p) + length + 1)) & 3u);
      cursor[section] = pad <= left - length - 1 ? next + pad : end;
      return p;
    }
  }
  uint8_t* p = take_detached(section, 1, length + 1);
  if (p != nullptr) align(section, 4);
  return p;
}

inline uint8_t* mash_info::take_array(uint32_t section, uint32_t alignment, uint32_t count, uint32_t elem_size) {
  // With the element size known where this is inlined, the count is
  // checked against the room left in elements: one compare that also
  // covers a count whose bytes would overflow. Anything that does not pass
  // goes the general way, which tells the two faults apart.
  if (__builtin_constant_p(elem_size) && elem_size != 0 &&
      __builtin_expect(section <= 1 && fault == mash_fault_none, 1)) {
    const uint32_t at = cursor[section];
    uint8_t* const p = address(section, at);
    const uint32_t pad =
        alignment <= 1 ? 0u : static_cast<uint32_t>((0u - reinterpret_cast<uintptr_t>(p)) & (alignment - 1));
    const uint32_t end = size[section];
    if (__builtin_expect(at <= end && pad <= end - at && count <= (end - at - pad) / elem_size, 1)) {
      cursor[section] = at + pad + count * elem_size;
      return p + pad;
    }
    uint32_t bytes;
    if (__builtin_mul_overflow(count, elem_size, &bytes)) {
      fail(mash_fault_bad_count);
      return nullptr;
    }
    return take_detached(section, alignment, bytes);
  }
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
    // The word's address rounded up with a mask: where the stream's base
    // is a known multiple of 4, what follows is known aligned too.
    const uint32_t at = cursor[1];
    const uintptr_t word = (reinterpret_cast<uintptr_t>(base[1]) + at + 3u) & ~uintptr_t{3};
    const uint32_t next = static_cast<uint32_t>(word + 4 - reinterpret_cast<uintptr_t>(base[1]));
    if (__builtin_expect(next >= at && next <= size[1], 1)) {
      cursor[1] = next;
      uint32_t v;
      __builtin_memcpy(&v, reinterpret_cast<const uint8_t*>(word), 4);
      return v;
    }
  }
  const uint8_t* p = take_detached(1, 4, 4);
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
  uint32_t at = cursor[section];
  const uint32_t end = size[section];
  while (at < end && *address(section, at) == mash_fill) ++at;
  // An object whose own first byte is 0xA1 was skipped into; it starts at a
  // multiple of 4, so rounding down finds it again.
  cursor[section] = at & ~3u;
}
