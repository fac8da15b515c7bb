#include "script/vm/instances/script_ref_table.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/debug/debug.h"
#include "core/locks/recursive_lock.h"
#include "core/memory/heap.h"
#include "script/executable/script_executable_format.h"
#include "script/vm/instances/script_instance.h"
#include "script/vm/interpreter/vm_fault.h"
#include "script/vm/interpreter/vm_thread.h"

namespace {

constexpr uint32_t string_flag = 1;
constexpr uint32_t reserved_elements = 10;
constexpr uint16_t all_free = 0xFFFF;

struct ref_entry {
  script_ref_item* item;
  int32_t count;
  script_instance* owner;
  uint32_t flags;
};

struct ref_table {
  recursive_lock lock{};
  std::vector<ref_entry> entries;
  std::vector<uint16_t> free_masks;
  bool releasing = false;
};

ref_table* table = nullptr;

struct table_guard {
  recursive_lock_guard guard{&table->lock};
};

void item_reserve(script_ref_item* item, uint32_t capacity) {
  if (capacity <= item->capacity) return;
  // Element storage comes from the engine's heap like every other block.
  size_t bytes = capacity * sizeof(script_ref_element);
  auto* grown = static_cast<script_ref_element*>(item->elements ? heap_realloc(item->elements, bytes) : heap_alloc(bytes));
  if (!grown) return;
  item->elements = grown;
  item->capacity = capacity;
}

void item_resize(script_ref_item* item, uint32_t count) {
  if (count > item->capacity) item_reserve(item, count > item->capacity * 2 ? count : item->capacity * 2);
  if (count > item->capacity) return;
  if (count > item->count) std::memset(item->elements + item->count, 0, (count - item->count) * sizeof(script_ref_element));
  item->count = count;
}

void item_free_storage(script_ref_item* item) {
  heap_free(item->elements);
  item->elements = nullptr;
  item->count = 0;
  item->capacity = 0;
}

void add_entries(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    auto* item = new script_ref_item{nullptr, 0, 0};
    item_reserve(item, reserved_elements);
    table->entries.push_back(ref_entry{item, 0, nullptr, 0});
  }
  table->free_masks.resize(table->free_masks.size() + n / 16, all_free);
}

// Owned-object lists hold 32-bit words: an item's address on this target.
uint32_t item_word(const script_ref_item* item) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(item)); }
script_ref_item* word_item(uint32_t word) { return reinterpret_cast<script_ref_item*>(static_cast<uintptr_t>(word)); }

bool entry_live(uint32_t index) { return !(table->free_masks[index / 16] & (1u << (index % 16))); }

// Only live entries match: an address freed before finds nothing, so a
// stray second release cannot count a free entry below zero.
int32_t find_by_item(const script_ref_item* item) {
  if (!table || !item) return -1;
  for (uint32_t block = 0; block < table->free_masks.size(); ++block) {
    if (table->free_masks[block] == all_free) continue;
    for (uint32_t b = 0; b < 16; ++b) {
      uint32_t index = block * 16 + b;
      if (entry_live(index) && table->entries[index].item == item) return static_cast<int32_t>(index);
    }
  }
  return -1;
}

int32_t find_by_text(const char* text) {
  if (!table || !text) return -1;
  for (uint32_t block = 0; block < table->free_masks.size(); ++block) {
    if (table->free_masks[block] == all_free) continue;
    for (uint32_t b = 0; b < 16; ++b) {
      uint32_t index = block * 16 + b;
      const script_ref_item* item = table->entries[index].item;
      if (entry_live(index) && item->elements && item->count >= 1 &&
          reinterpret_cast<const char*>(item->elements) == text)
        return static_cast<int32_t>(index);
    }
  }
  return -1;
}

ref_entry* take_entry(script_instance* owner, bool string) {
  uint32_t block = 0;
  for (;;) {
    for (; block < table->free_masks.size(); ++block)
      if (table->free_masks[block]) break;
    if (block < table->free_masks.size()) break;
    add_entries(script_ref_table_growth_entries);
  }
  uint16_t& mask = table->free_masks[block];
  uint32_t b = static_cast<uint32_t>(__builtin_ctz(mask));
  mask = static_cast<uint16_t>(mask & ~(1u << b));
  ref_entry& entry = table->entries[block * 16 + b];
  entry.count = 1;
  entry.owner = owner;
  if (string) {
    entry.flags |= string_flag;
    if (entry.item->count < script_string_elements) item_resize(entry.item, script_string_elements);
  } else {
    entry.flags &= ~string_flag;
  }
  if (owner) owner->add_owned(script_owned_kind_ref_items, item_word(entry.item));
  return &entry;
}

const char* element_text(const script_ref_element& element) {
  const char* text;
  std::memcpy(&text, element.bytes, sizeof(text));
  return text;
}

void release_entry(int32_t index, int mode) {
  if (index < 0) return;
  ref_entry& entry = table->entries[static_cast<uint32_t>(index)];
  if (--entry.count > 0) return;
  script_ref_item* item = entry.item;
  if (mode == 1) {
    for (uint32_t i = 0; i < item->count; ++i) release_entry(find_by_text(element_text(item->elements[i])), 0);
  }
  // Plain values hold nothing to erase; the storage goes below either way.
  item_free_storage(item);
  if (entry.owner && !table->releasing) entry.owner->remove_owned(script_owned_kind_ref_items, item_word(item));
  entry.owner = nullptr;
  entry.count = 0;
  table->free_masks[static_cast<uint32_t>(index) / 16] |= static_cast<uint16_t>(1u << (index % 16));
}

const void* read_item_pointer(const uint8_t* block, uint32_t offset) {
  const void* value;
  std::memcpy(&value, block + offset, sizeof(value));
  return value;
}

}  // namespace

void create_script_ref_table() {
  if (table) return;
  table = new ref_table;
  add_entries(script_ref_table_initial_entries);
}

void destroy_script_ref_table() {
  if (!table) return;
  for (ref_entry& entry : table->entries) {
    item_free_storage(entry.item);
    delete entry.item;
  }
  delete table;
  table = nullptr;
}

uint32_t script_ref_table_entries() { return table ? static_cast<uint32_t>(table->entries.size()) : 0; }

uint32_t script_ref_table_live() {
  if (!table) return 0;
  uint32_t live = 0;
  for (uint16_t mask : table->free_masks) live += 16 - static_cast<uint32_t>(__builtin_popcount(mask));
  return live;
}

int32_t script_ref_entry_of(const script_ref_item* item) {
  if (!table) return -1;
  table_guard g;
  return find_by_item(item);
}

script_ref_kind script_ref_kind_of(const script_ref_item* item) {
  if (!table) return script_ref_kind::none;
  table_guard g;
  const int32_t index = find_by_item(item);
  if (index < 0) return script_ref_kind::none;
  return table->entries[static_cast<uint32_t>(index)].flags & string_flag ? script_ref_kind::string
                                                                          : script_ref_kind::array;
}

int32_t script_ref_count(const script_ref_item* item) {
  if (!table) return 0;
  table_guard g;
  int32_t index = find_by_item(item);
  return index < 0 ? 0 : table->entries[static_cast<uint32_t>(index)].count;
}

script_ref_item* script_ref_item_of_text(const char* text) {
  if (!table) return nullptr;
  table_guard g;
  int32_t index = find_by_text(text);
  return index < 0 ? nullptr : table->entries[static_cast<uint32_t>(index)].item;
}

script_ref_item* create_script_array(script_instance* owner) {
  if (!table) return nullptr;
  table_guard g;
  return take_entry(owner, false)->item;
}

char* create_script_string(script_instance* owner) {
  if (!table) return nullptr;
  table_guard g;
  script_ref_item* item = take_entry(owner, true)->item;
  if (item->count < script_string_elements) return nullptr;  // no memory for the text
  std::memset(item->elements, 0, sizeof(script_ref_element));
  return reinterpret_cast<char*>(item->elements);
}

char* concat_script_strings(script_instance* owner, const char* a, const char* b) {
  if (!table) return nullptr;
  table_guard g;
  char* text = create_script_string(owner);
  if (!text) return nullptr;
  if (a) script_string_append(text, a);
  if (b) script_string_append(text, b);
  return text;
}

char* script_string_append(char* text, const char* other) {
  if (!table || !text || !other) return text;
  table_guard g;
  int32_t index = find_by_text(text);
  if (index < 0) return text;
  const script_ref_item* item = table->entries[static_cast<uint32_t>(index)].item;
  int32_t n = static_cast<int32_t>(item->count);
  int32_t i = 0;
  const uint8_t* end = nullptr;
  for (; i < n && !end; ++i) end = static_cast<const uint8_t*>(std::memchr(item->elements[i].bytes, 0, 12));
  if (!end) return text;  // an unterminated buffer is left alone
  --i;
  int32_t length = static_cast<int32_t>(std::strlen(other)) + 1;
  if (length < 2) return text;
  if (n - i - 1 >= length / 12 + 1) {
    std::memmove(const_cast<uint8_t*>(end), other, static_cast<size_t>(length));
  } else {
    debug_printf("string '%s' can't be combined with '%s', length exceeds max length of %d\n", text, other,
                 static_cast<int>(script_string_max_bytes));
  }
  return text;
}

void script_ref_add_by_item(script_ref_item* item) {
  if (!table) return;
  table_guard g;
  int32_t index = find_by_item(item);
  if (index >= 0) ++table->entries[static_cast<uint32_t>(index)].count;
}

void script_ref_add_by_text(const char* text) {
  if (!table) return;
  table_guard g;
  int32_t index = find_by_text(text);
  if (index >= 0) ++table->entries[static_cast<uint32_t>(index)].count;
}

void script_ref_release(script_ref_item* item) {
  if (!table) return;
  table_guard g;
  release_entry(find_by_item(item), 0);
}

void script_ref_release_by_text(const char* text) {
  if (!table) return;
  table_guard g;
  release_entry(find_by_text(text), 0);
}

void script_ref_release_string_array(script_ref_item* item) {
  if (!table) return;
  table_guard g;
  release_entry(find_by_item(item), 1);
}

void script_ref_release_value_array(script_ref_item* item) {
  if (!table) return;
  table_guard g;
  release_entry(find_by_item(item), 2);
}

// An item that others still hold outlives its owner: the entry forgets the
// owner, so that the item's last release does not edit the list of an
// instance that has gone back to its pool.
void release_owned_script_items(script_instance* owner, script_owned_list* list) {
  if (!table || !list) return;
  table_guard g;
  bool was_releasing = table->releasing;
  table->releasing = true;
  for (const script_owned_node* node = list->first; node; node = node->next) {
    int32_t index = find_by_item(word_item(node->object));
    release_entry(index, 0);
    if (index >= 0 && entry_live(static_cast<uint32_t>(index)) && table->entries[static_cast<uint32_t>(index)].owner == owner)
      table->entries[static_cast<uint32_t>(index)].owner = nullptr;
  }
  table->releasing = was_releasing;
}

// An entry is used only when its whole 4-byte value lies inside the block,
// so a tracking entry near the end cannot read past it.
void track_script_refs(const script_function* function, vm_thread* thread, bool add_references,
                       bool register_with_thread) {
  if (!table || !function || !thread) return;
  table_guard g;
  const uint8_t* block = thread->stack.base;
  uint32_t size = function->argument_bytes;
  for (uint32_t entry : function->tracking) {
    uint32_t offset = script_tracking_offset(entry);
    if (offset + sizeof(void*) > size) {
      debug_printf("bad offset trying to add tracking info for ref-counted item in '0x%08x'\n",
                   function->signature_hash);
      continue;
    }
    const void* value = read_item_pointer(block, offset);
    int32_t index = -1;
    uint32_t mode = 0;
    switch (script_tracking_kind(entry)) {
      case 0: index = find_by_item(static_cast<const script_ref_item*>(value)); break;
      case 1: index = find_by_text(static_cast<const char*>(value)); break;
      case 3: index = find_by_item(static_cast<const script_ref_item*>(value)); mode = 4; break;
      case 4: index = find_by_item(static_cast<const script_ref_item*>(value)); mode = 8; break;
      default: continue;
    }
    if (index < 0) continue;
    ref_entry& found = table->entries[static_cast<uint32_t>(index)];
    if (add_references) ++found.count;
    if (register_with_thread) vm_thread_track_item(thread, found.item, mode);
  }
}

void untrack_script_refs(const script_function* function, const uint8_t* block, uint32_t size) {
  if (!table || !function || !block) return;
  table_guard g;
  for (uint32_t entry : function->tracking) {
    uint32_t offset = script_tracking_offset(entry);
    if (offset + sizeof(void*) > size) {
      debug_printf("bad offset trying to remove reference for ref-counted item in '0x%08x'\n",
                   function->signature_hash);
      continue;
    }
    const void* value = read_item_pointer(block, offset);
    switch (script_tracking_kind(entry)) {
      case 0: release_entry(find_by_item(static_cast<const script_ref_item*>(value)), 0); break;
      case 1: release_entry(find_by_text(static_cast<const char*>(value)), 0); break;
      case 3: release_entry(find_by_item(static_cast<const script_ref_item*>(value)), 1); break;
      case 4: release_entry(find_by_item(static_cast<const script_ref_item*>(value)), 2); break;
      default: break;
    }
  }
}

void script_array_resize(script_ref_item* item, uint32_t count) {
  if (!table || !item) return;
  table_guard g;
  item_resize(item, count);
}

script_ref_element script_array_read(vm_thread* thread, const script_ref_item* item, uint32_t index) {
  script_ref_element value{};
  if (!table || !item) return value;
  table_guard g;
  if (index < item->count) return item->elements[index];
  vm_fault(thread, "array read at %u past %u elements", index, item->count);
  return value;
}

void script_array_append(vm_thread* thread, script_ref_item* item, const void* bytes, uint32_t size) {
  if (item == nullptr) return;
  script_ref_element element{};
  std::memcpy(element.bytes, bytes, size < sizeof element.bytes ? size : sizeof element.bytes);
  const uint32_t end = item->count;
  script_array_resize(item, end + 1);
  script_array_write(thread, item, end, element);
}

void script_array_write(vm_thread* thread, script_ref_item* item, uint32_t index, const script_ref_element& value) {
  if (!table || !item) return;
  table_guard g;
  if (index < item->count) {
    item->elements[index] = value;
    return;
  }
  vm_fault(thread, "array write at %u past %u elements", index, item->count);
}
