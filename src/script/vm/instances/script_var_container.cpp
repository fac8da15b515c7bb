/*
 * Turns the raw bytes of a script variable file into a usable container in place, then answers
 * lookups by name or by byte offset. Loading walks the image, checks each record while its offset
 * is still relative to the data, and finally rewrites the offsets as addresses. The container, its
 * data and its records all lie inside the caller's bytes, which must outlive it.
 */
#include "script/vm/instances/script_var_container.h"

#include <cstring>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/mash/mash_info.h"

namespace {

// A stored offset: v, or for a negative v its complement -v - 1.
uint32_t stored_offset(int32_t v) { return static_cast<uint32_t>(v < 0 ? ~v : v); }

}  // namespace

// Must run once per container, with data set and the offsets checked: a second run would take the
// addresses for offsets.
void script_var_container_post_unmash(script_var_container* c) {
  c->resource_word = 0;
  c->data_flags |= 1;
  c->flags |= script_var_container_loaded;
  for (uint32_t i = 0; i < c->variables.count; ++i) {
    script_var_record* r = c->variables[i];
    // With data at 0x1000, a stored -5 becomes offset 4 and then address 0x1004. The address has
    // to fit in 32 bits.
    r->offset = static_cast<int32_t>(reinterpret_cast<uintptr_t>(c->data + stored_offset(r->offset)));
  }
  c->flags &= ~script_var_container_restored;
}

script_var_container* script_var_container_load_image(uint8_t* bytes, uint32_t size) {
  if (bytes == nullptr || (reinterpret_cast<uintptr_t>(bytes) & 3) != 0) {
    debug_printf("script variable file image is not aligned to 4\n");
    return nullptr;
  }
  mash_info info(2, bytes, size, true);
  // The takes must follow the image's layout: container, data, element count, pointer array, then
  // the records one by one.
  auto* c = info.ok() ? reinterpret_cast<script_var_container*>(info.take(0, 4, sizeof(script_var_container)))
                      : nullptr;
  if (c != nullptr) {
    c->data = info.take(0, 4, c->data_size);
    c->storage_block = nullptr;
    script_record_vector<script_var_record>& v = c->variables;
    v.count = info.read_prefix();
    v.data = nullptr;
    v.capacity = 0;
    // The elements lie in the image, so the vector must not free them.
    v.owns_elements = 0;
    if (info.ok() && v.count != 0) {
      v.data = reinterpret_cast<script_var_record**>(info.take_array(0, 4, v.count, sizeof(script_var_record*)));
      for (uint32_t i = 0; v.data != nullptr && i < v.count && info.ok(); ++i)
        v.data[i] = reinterpret_cast<script_var_record*>(info.take(0, 4, sizeof(script_var_record)));
    }
    v.capacity = v.count;
    v.in_place_extent =
        static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.here(0)) - reinterpret_cast<uintptr_t>(&v));
  }
  // A failed take anywhere in the walk is caught here, before any record is read.
  if (c == nullptr || !info.ok() || (c->variables.count != 0 && c->variables.data == nullptr)) {
    debug_printf("script variable file image of %u bytes is truncated or damaged\n", size);
    return nullptr;
  }
  // Every variable must lie wholly inside the data, and the records must be
  // in the order the lookup's binary search relies on.
  for (uint32_t i = 0; i < c->variables.count; ++i) {
    const script_var_record* r = c->variables[i];
    // With 100 bytes of data, offset 96 passes and 97 is refused.
    if (static_cast<uint64_t>(stored_offset(r->offset)) + 4 > c->data_size) {
      debug_printf("script variable file is damaged: variable 0x%08x at offset %u lies outside its %u bytes\n",
                   r->name_hash, stored_offset(r->offset), c->data_size);
      return nullptr;
    }
    if (i > 0 && c->variables[i - 1]->name_hash > r->name_hash) {
      debug_printf("script variable file is damaged: its variables are out of name-hash order (%u)\n", i);
      return nullptr;
    }
  }
  script_var_container_post_unmash(c);
  return c;
}

// Binary search on the hash alone, compared unsigned; the records keep no names, so names with
// equal hashes cannot be told apart. Leaving as soon as low or high passes an end keeps probe a
// valid index.
script_var_record* script_var_container::find(const char* name) const {
  const uint32_t hash = compute_string_hash(name);
  const int32_t count = static_cast<int32_t>(variables.count);
  if (count <= 0) return nullptr;
  int32_t low = 0;
  int32_t high = count - 1;
  int32_t probe = count >> 1;
  for (;;) {
    script_var_record* r = variables[static_cast<uint32_t>(probe)];
    if (r->name_hash == hash) return r;
    if (r->name_hash < hash) {
      low = probe + 1;
      if (low >= count) return nullptr;
    } else {
      high = probe - 1;
      if (high < 0) return nullptr;
    }
    if (low > high) return nullptr;
    const int32_t next = (low + high) / 2;
    if (next == probe) return nullptr;
    probe = next;
  }
}

uint8_t* script_var_container::find_address(const char* name) const {
  const script_var_record* r = find(name);
  // Holds an address only once the post-load step has run.
  return r != nullptr ? reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(static_cast<uint32_t>(r->offset))) : nullptr;
}

uint8_t* script_var_container::at(uint32_t offset, uint32_t bytes) const {
  // The sum is made in 64 bits: in 32, offset 0xFFFFFFFC plus 4 would wrap to 0 and pass.
  if (data == nullptr || static_cast<uint64_t>(offset) + bytes > data_size) return nullptr;
  return data + offset;
}
