#include "core/memory/mspace.h"

#include <cstdlib>
#include <cstring>

// Layout. A chunk starts 8 bytes before its block: {previous chunk's footer
// or size, head = size | flags}. Sizes are multiples of 16 and blocks are
// 16-aligned, so every chunk starts at 8 mod 16. An in-use chunk's footer is
// the next chunk's first word and holds (state ^ guard); a free chunk's holds
// its size so the next chunk can coalesce backwards. Each segment starts with
// its record and ends with a fencepost chunk of size 0 marked in use.

namespace {

constexpr uint32_t pinuse_bit = 1;  // the previous chunk is in use
constexpr uint32_t cinuse_bit = 2;  // this chunk is in use
constexpr uint32_t flag_mask = 15;
constexpr uint32_t min_chunk = 16;
constexpr uint32_t max_request = 0x7FF00000u;

constexpr int small_bins = 64;  // exact sizes below 1024, by size / 16
constexpr int large_bins = 88;  // 4 per power of two from 1024 up
constexpr int bin_count = small_bins + large_bins;
constexpr int bin_words = (bin_count + 31) / 32;

// Segment origins.
constexpr uint32_t segment_caller = 0;    // caller-given base: never released
constexpr uint32_t segment_system = 1;    // from the callbacks: released when wholly free
constexpr uint32_t segment_primary = 2;   // from the callbacks and holds the state

struct chunk {
  uint32_t prev_foot;
  uint32_t head;
  chunk* fd;  // free chunks only
  chunk* bk;
};

struct segment {
  char* base;
  uint32_t size;
  segment* next;
  uint32_t origin;
};
static_assert(sizeof(segment) == 16, "segment records keep chunks 16-aligned");

}  // namespace

struct mspace_state {
  uint32_t magic;
  void* context;
  mspace_system_alloc_fn grow;
  mspace_system_free_fn release;
  char* least_addr;
  segment* segments;
  uint32_t footprint;
  uint32_t free_bytes;
  uint32_t bin_map[bin_words];
  chunk* bins[bin_count];
};

namespace {

uint32_t guard_value = 0;

// Owner of the side allocator's blocks; it has no segments.
alignas(16) mspace_state side_state;

inline uint32_t chunk_size(const chunk* c) { return c->head & ~flag_mask; }
inline chunk* chunk_at(const void* base, uint32_t offset) {
  return reinterpret_cast<chunk*>(const_cast<char*>(static_cast<const char*>(base)) + offset);
}
inline chunk* chunk_before(const chunk* c, uint32_t size) {
  return reinterpret_cast<chunk*>(const_cast<char*>(reinterpret_cast<const char*>(c)) - size);
}
inline void* chunk_to_block(chunk* c) { return reinterpret_cast<char*>(c) + 8; }
inline chunk* block_to_chunk(const void* block) {
  return reinterpret_cast<chunk*>(const_cast<char*>(static_cast<const char*>(block)) - 8);
}
inline uint32_t footer_for(const mspace_state* state) { return (uint32_t)(uintptr_t)state ^ guard_value; }

inline uintptr_t align_up(uintptr_t value, uintptr_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }

inline uint32_t request_to_chunk(size_t size) {
  uint32_t padded = (uint32_t)((size + mspace_chunk_overhead + 15) & ~(size_t)15);
  return padded < min_chunk ? min_chunk : padded;
}

inline int bin_index(uint32_t size) {
  if (size < 1024) return (int)(size >> 4);
  int top = 31 - __builtin_clz(size);
  int sub = (int)((size >> (top - 2)) & 3);
  return small_bins + (top - 10) * 4 + sub;
}

inline void mark_bin(mspace_state* m, int index) { m->bin_map[index >> 5] |= 1u << (index & 31); }
inline void clear_bin(mspace_state* m, int index) { m->bin_map[index >> 5] &= ~(1u << (index & 31)); }

void insert_free(mspace_state* m, chunk* c, uint32_t size) {
  int index = bin_index(size);
  c->fd = m->bins[index];
  c->bk = nullptr;
  if (c->fd != nullptr) c->fd->bk = c;
  m->bins[index] = c;
  mark_bin(m, index);
  m->free_bytes += size;
}

void unlink_free(mspace_state* m, chunk* c, uint32_t size) {
  int index = bin_index(size);
  if (c->bk != nullptr)
    c->bk->fd = c->fd;
  else
    m->bins[index] = c->fd;
  if (c->fd != nullptr) c->fd->bk = c->bk;
  if (m->bins[index] == nullptr) clear_bin(m, index);
  m->free_bytes -= size;
}

// Free chunks always follow an in-use chunk (neighbours are coalesced).
void set_free(chunk* c, uint32_t size) {
  c->head = size | pinuse_bit;
  chunk* after = chunk_at(c, size);
  after->prev_foot = size;
  after->head &= ~pinuse_bit;
}

void set_in_use(mspace_state* m, chunk* c, uint32_t size) {
  c->head = size | cinuse_bit | (c->head & pinuse_bit);
  chunk* after = chunk_at(c, size);
  after->prev_foot = footer_for(m);
  after->head |= pinuse_bit;
}

// The first chunk of a segment's chunk area and the fencepost at its end.
chunk* segment_first_chunk(const segment* s, const char* after_headers) {
  return reinterpret_cast<chunk*>(align_up((uintptr_t)after_headers + 8, 16) - 8);
}
chunk* segment_fencepost(const segment* s) {
  return reinterpret_cast<chunk*>(((uintptr_t)s->base + s->size) / 16 * 16 - 8);
}

// Lays a fresh segment's chunk area out as one free chunk. Returns false when
// the area holds no chunk.
bool lay_out_segment(mspace_state* m, segment* s, const char* after_headers) {
  chunk* first = segment_first_chunk(s, after_headers);
  chunk* fence = segment_fencepost(s);
  if ((char*)fence < (char*)first + min_chunk) return false;
  uint32_t size = (uint32_t)((char*)fence - (char*)first);
  first->prev_foot = 0;
  first->head = pinuse_bit;  // nothing before it to coalesce with
  fence->head = cinuse_bit;  // size 0, in use: coalescing stops here
  set_free(first, size);
  insert_free(m, first, size);
  if (m->least_addr == nullptr || s->base < m->least_addr) m->least_addr = s->base;
  return true;
}

void link_segment(mspace_state* m, segment* s) {
  s->next = m->segments;
  m->segments = s;
}

void unlink_segment(mspace_state* m, segment* s) {
  for (segment** link = &m->segments; *link != nullptr; link = &(*link)->next) {
    if (*link == s) {
      *link = s->next;
      return;
    }
  }
}

// Finds a free chunk of at least `size` bytes and takes it out of its bin.
chunk* take_free(mspace_state* m, uint32_t size) {
  int index = bin_index(size);
  if (index >= small_bins) {
    // A large bin holds a range of sizes: best fit inside it.
    chunk* best = nullptr;
    for (chunk* c = m->bins[index]; c != nullptr; c = c->fd) {
      uint32_t s = chunk_size(c);
      if (s >= size && (best == nullptr || s < chunk_size(best))) {
        best = c;
        if (s == size) break;
      }
    }
    if (best != nullptr) {
      unlink_free(m, best, chunk_size(best));
      return best;
    }
  } else if (m->bins[index] != nullptr) {
    chunk* c = m->bins[index];
    unlink_free(m, c, size);
    return c;
  }
  // Every chunk of a higher bin is large enough.
  for (int word = (index + 1) >> 5; word < bin_words; ++word) {
    uint32_t bits = m->bin_map[word];
    if (word == (index + 1) >> 5) bits &= ~0u << ((index + 1) & 31);
    if (bits == 0) continue;
    int found = word * 32 + __builtin_ctz(bits);
    chunk* c = m->bins[found];
    unlink_free(m, c, chunk_size(c));
    return c;
  }
  return nullptr;
}

// Marks `c` (already out of the bins) in use with `size` bytes, giving a tail
// of at least a minimum chunk back to the bins.
void use_chunk(mspace_state* m, chunk* c, uint32_t size) {
  uint32_t whole = chunk_size(c);
  if (whole - size >= min_chunk) {
    set_in_use(m, c, size);
    chunk* rest = chunk_at(c, size);
    rest->head = pinuse_bit;
    set_free(rest, whole - size);
    insert_free(m, rest, whole - size);
  } else {
    set_in_use(m, c, whole);
  }
}

bool grow(mspace_state* m, uint32_t size) {
  if (m->grow == nullptr) return false;
  uint64_t wanted = (uint64_t)size + mspace_growth_padding + sizeof(segment) + 32;
  wanted = (wanted + mspace_granularity - 1) & ~(uint64_t)(mspace_granularity - 1);
  if (wanted > max_request) return false;
  // The callback may reach back into this mspace (its own bookkeeping); the
  // state is whole at this point and the new segment is linked only after.
  void* base = m->grow((size_t)wanted, m->context);
  if (base == mspace_system_failure || base == nullptr) return false;
  segment* s = static_cast<segment*>(base);
  s->base = static_cast<char*>(base);
  s->size = (uint32_t)wanted;
  s->origin = segment_system;
  link_segment(m, s);
  m->footprint += (uint32_t)wanted;
  lay_out_segment(m, s, s->base + sizeof(segment));
  return true;
}

segment* segment_of(mspace_state* m, const chunk* c) {
  for (segment* s = m->segments; s != nullptr; s = s->next)
    if ((const char*)c >= s->base && (const char*)c < s->base + s->size) return s;
  return nullptr;
}

// Puts a chunk that is no longer in use back: coalesces with free
// neighbours, and gives a wholly free system segment back when the mspace
// holds more free memory than the trim threshold.
void release_chunk(mspace_state* m, chunk* c, bool may_release) {
  uint32_t size = chunk_size(c);
  if (!(c->head & pinuse_bit)) {
    uint32_t before = c->prev_foot;
    c = chunk_before(c, before);
    unlink_free(m, c, before);
    size += before;
  }
  chunk* after = chunk_at(c, size);
  if (!(after->head & cinuse_bit)) {
    uint32_t after_size = chunk_size(after);
    unlink_free(m, after, after_size);
    size += after_size;
    after = chunk_at(c, size);
  }
  if (may_release && chunk_size(after) == 0 && m->release != nullptr &&
      (size >= mspace_trim_threshold || m->free_bytes + size > mspace_trim_threshold)) {
    segment* s = segment_of(m, c);
    if (s != nullptr && s->origin == segment_system && c == segment_first_chunk(s, s->base + sizeof(segment))) {
      // The state is whole without the segment while the callback runs (it
      // may reach back into this mspace).
      unlink_segment(m, s);
      m->footprint -= s->size;
      char* base = s->base;
      uint32_t bytes = s->size;
      if (m->release(base, bytes, m->context) == 0) return;
      // Refused: the segment stays.
      link_segment(m, s);
      m->footprint += bytes;
    }
  }
  c->head = size | pinuse_bit;
  set_free(c, size);
  insert_free(m, c, size);
}

mspace_state* init_state(void* at, void* context) {
  mspace_state* m = static_cast<mspace_state*>(at);
  memset(m, 0, sizeof(*m));
  m->magic = mspace_guard();
  m->context = context;
  return m;
}

}  // namespace

uint32_t mspace_guard() {
  uint32_t value = __atomic_load_n(&guard_value, __ATOMIC_ACQUIRE);
  if (value != 0) return value;
  // Fixed at first use; the low nibble 8 keeps every in-use footer apart
  // from a free chunk's size (a multiple of 16), so a double free never
  // passes the footer check.
  uint32_t candidate = (((uint32_t)(uintptr_t)&guard_value * 2654435761u) ^ 0x5AC3E1F0u) & ~flag_mask;
  candidate |= 8;
  uint32_t expected = 0;
  __atomic_compare_exchange_n(&guard_value, &expected, candidate, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  return __atomic_load_n(&guard_value, __ATOMIC_ACQUIRE);
}

mspace_state* create_mspace(size_t capacity, mspace_system_alloc_fn grow_fn, mspace_system_free_fn release_fn,
                            void* context) {
  mspace_guard();
  uint64_t wanted = (uint64_t)capacity + sizeof(segment) + sizeof(mspace_state) + 48;
  wanted = (wanted + mspace_granularity - 1) & ~(uint64_t)(mspace_granularity - 1);
  if (wanted > max_request || grow_fn == nullptr) return nullptr;
  void* base = grow_fn((size_t)wanted, context);
  if (base == mspace_system_failure || base == nullptr) return nullptr;
  segment* s = static_cast<segment*>(base);
  s->base = static_cast<char*>(base);
  s->size = (uint32_t)wanted;
  s->origin = segment_primary;
  mspace_state* m = init_state(s->base + sizeof(segment), context);
  m->grow = grow_fn;
  m->release = release_fn;
  link_segment(m, s);
  m->footprint = (uint32_t)wanted;
  lay_out_segment(m, s, reinterpret_cast<char*>(m + 1));
  return m;
}

mspace_state* create_mspace_with_base(void* base, size_t capacity, void* context) {
  mspace_guard();
  if (base == nullptr) return nullptr;
  uintptr_t start = align_up((uintptr_t)base, 16);
  uintptr_t end = (uintptr_t)base + capacity;
  if (end < start || end - start < sizeof(segment) + sizeof(mspace_state) + 64) return nullptr;
  segment* s = reinterpret_cast<segment*>(start);
  s->base = reinterpret_cast<char*>(start);
  s->size = (uint32_t)(end - start);
  s->origin = segment_caller;
  s->next = nullptr;
  mspace_state* m = init_state(s->base + sizeof(segment), context);
  link_segment(m, s);
  if (!lay_out_segment(m, s, reinterpret_cast<char*>(m + 1))) return nullptr;
  return m;
}

void destroy_mspace(mspace_state* m) {
  if (m == nullptr) return;
  mspace_system_free_fn release = m->release;
  void* context = m->context;
  segment* primary = nullptr;
  segment* s = m->segments;
  while (s != nullptr) {
    segment* next = s->next;
    if (s->origin == segment_primary)
      primary = s;
    else if (s->origin == segment_system && release != nullptr)
      release(s->base, s->size, context);
    s = next;
  }
  m->magic = 0;
  if (primary != nullptr && release != nullptr) release(primary->base, primary->size, context);
}

bool mspace_guard_ok(const mspace_state* m) { return m != nullptr && m->magic == mspace_guard(); }

void* mspace_context(const mspace_state* m) { return m->context; }

size_t mspace_footprint(const mspace_state* m) { return m->footprint; }

size_t mspace_free_bytes(const mspace_state* m) { return m->free_bytes; }

void* mspace_memalign(mspace_state* m, size_t alignment, size_t size) {
  if (size > max_request) return nullptr;
  if (alignment < mspace_alignment) alignment = mspace_alignment;
  if (alignment & (alignment - 1)) alignment = (size_t)1 << (32 - __builtin_clz((uint32_t)alignment));
  if (alignment > 0x100000 || size + alignment > max_request) return nullptr;
  uint32_t wanted = request_to_chunk(size);
  // Room to move the block forward to the alignment and still leave a
  // minimum chunk in front.
  uint32_t search = alignment > mspace_alignment ? wanted + (uint32_t)alignment + min_chunk : wanted;
  chunk* c = take_free(m, search);
  if (c == nullptr) {
    if (!grow(m, search)) return nullptr;
    c = take_free(m, search);
    if (c == nullptr) return nullptr;
  }
  if (alignment > mspace_alignment) {
    uintptr_t block = (uintptr_t)chunk_to_block(c);
    if (block & (alignment - 1)) {
      uintptr_t aligned = align_up(block, alignment);
      if (aligned - block < min_chunk) aligned += alignment;
      uint32_t lead = (uint32_t)(aligned - block);
      chunk* moved = chunk_at(c, lead);
      uint32_t whole = chunk_size(c);
      // The leading piece goes back as a free chunk; its predecessor is in
      // use (the chunk came from a bin), so it does not coalesce backwards.
      c->head = lead | (c->head & pinuse_bit);
      set_free(c, lead);
      insert_free(m, c, lead);
      moved->head = whole - lead;  // previous not in use
      c = moved;
    }
  }
  use_chunk(m, c, wanted);
  return chunk_to_block(c);
}

mspace_state* mspace_owner(const void* block) {
  if (block == nullptr) return nullptr;
  const chunk* c = block_to_chunk(block);
  if (!(c->head & cinuse_bit)) return nullptr;
  uint32_t size = chunk_size(c);
  if (size < min_chunk) return nullptr;
  const chunk* after = chunk_at(c, size);
  mspace_state* m = reinterpret_cast<mspace_state*>((uintptr_t)(after->prev_foot ^ mspace_guard()));
  if (((uintptr_t)m & 15) != 0 || !mspace_guard_ok(m)) return nullptr;
  if ((const char*)c < m->least_addr) return nullptr;
  return m;
}

size_t mspace_usable_size(const void* block) {
  if (mspace_owner(block) == nullptr) return 0;
  return chunk_size(block_to_chunk(block)) - mspace_chunk_overhead;
}

void mspace_free(void* block, bool may_release) {
  if (block == nullptr) return;
  mspace_state* m = mspace_owner(block);
  // A block of another allocator, a double free or an overrun footer.
  if (m == nullptr) abort();
  chunk* c = block_to_chunk(block);
  uint32_t size = chunk_size(c);
  if (m == &side_state) {
    char* raw = static_cast<char*>(block) - c->prev_foot;
    c->head = 0;
    free(raw);
    return;
  }
  c->head &= ~cinuse_bit;
  chunk* after = chunk_at(c, size);
  after->head &= ~pinuse_bit;
  release_chunk(m, c, may_release);
}

void* mspace_side_alloc(size_t size, size_t alignment) {
  if (size > max_request) return nullptr;
  if (alignment < mspace_alignment) alignment = mspace_alignment;
  if (alignment & (alignment - 1)) alignment = (size_t)1 << (32 - __builtin_clz((uint32_t)alignment));
  if (alignment > 0x100000 || size + alignment > max_request) return nullptr;
  uint32_t guard = mspace_guard();
  if (__atomic_load_n(&side_state.magic, __ATOMIC_ACQUIRE) != guard)
    __atomic_store_n(&side_state.magic, guard, __ATOMIC_RELEASE);
  uint32_t bytes = request_to_chunk(size);
  char* raw = static_cast<char*>(malloc(bytes + alignment + 16));
  if (raw == nullptr) return nullptr;
  char* block = reinterpret_cast<char*>(align_up((uintptr_t)raw + 8, alignment));
  chunk* c = block_to_chunk(block);
  c->prev_foot = (uint32_t)(block - raw);  // the way back to the run time's block
  c->head = bytes | cinuse_bit | pinuse_bit;
  chunk_at(c, bytes)->prev_foot = footer_for(&side_state);
  return block;
}

bool mspace_is_side(const mspace_state* m) { return m == &side_state; }

bool mspace_check(const mspace_state* m) {
  if (!mspace_guard_ok(m)) return false;
  uint32_t free_total = 0;
  for (const segment* s = m->segments; s != nullptr; s = s->next) {
    const char* after_headers = s->base + sizeof(segment);
    if (s->origin != segment_system) after_headers = reinterpret_cast<const char*>(m + 1);
    chunk* c = segment_first_chunk(s, after_headers);
    chunk* fence = segment_fencepost(s);
    bool previous_in_use = true;
    while (c != fence) {
      uint32_t size = chunk_size(c);
      if (size < min_chunk || (char*)c + size > (char*)fence) return false;
      if (((c->head & pinuse_bit) != 0) != previous_in_use) return false;
      chunk* after = chunk_at(c, size);
      bool in_use = (c->head & cinuse_bit) != 0;
      if (in_use) {
        if (after->prev_foot != footer_for(m)) return false;
      } else {
        if (!previous_in_use) return false;  // two free neighbours
        if (after->prev_foot != size) return false;
        bool listed = false;
        for (chunk* f = m->bins[bin_index(size)]; f != nullptr; f = f->fd)
          if (f == c) listed = true;
        if (!listed) return false;
        free_total += size;
      }
      previous_in_use = in_use;
      c = after;
    }
    if (((fence->head & pinuse_bit) != 0) != previous_in_use) return false;
    if (!(fence->head & cinuse_bit) || chunk_size(fence) != 0) return false;
  }
  return free_total == m->free_bytes;
}
