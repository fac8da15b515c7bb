#pragma once
// One frame's list of filter passes: which filter runs with which source
// and destination arrays and parameter block, run in order. The arrays are
// copied into the records (never owning their surfaces); records are kept
// on a free list and reused from frame to frame.

#include <cstdint>

#include "render/postprocess/passes/texture_array.h"

class Filter;
struct IDirect3DSurface9;

struct filter_pass {
  Filter* filter;
  TextureArray source;
  TextureArray destination;
  const void* parameters;
  filter_pass* next;
};

class filter_pass_list {
 public:
  filter_pass_list() = default;
  ~filter_pass_list();
  filter_pass_list(const filter_pass_list&) = delete;
  filter_pass_list& operator=(const filter_pass_list&) = delete;

  // Appends a record (a null array leaves the record's array empty); the
  // new record count, 0 (nothing added) for a null filter.
  uint32_t add(Filter* filter, const TextureArray* destination, const TextureArray* source,
               const void* parameters);
  // The same with one-entry arrays made from the two entries (null: empty).
  uint32_t add_single(Filter* filter, const texture_entry* destination, const texture_entry* source,
                      const void* parameters);
  // An input replaces the first record's source with that one texture, an
  // output the last record's destination with that one surface; then each
  // record's filter applies, told whether it is not the last.
  void run(IDirect3DSurface9* output, const texture_desc* input);
  // Every record back to the free list, its arrays emptied.
  void reset();
  // Every record, in use or free, emptied and freed: both lists empty.
  void release_all();

  filter_pass* first = nullptr;
  filter_pass* last = nullptr;
  uint32_t count = 0;
  filter_pass* free_list = nullptr;
};
