#include "resources/packs/resource_context.h"

#include <vector>

#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "resources/apk/apk_lookup.h"
#include "resources/packs/pack_format.h"
#include "resources/packs/partitions/resource_pack_slot.h"
#include "resources/packs/partitions/resource_partition.h"

recursive_lock resource_system_lock = {};
recursive_lock resource_context_lock = {};
pack_directory* current_pack_directory = nullptr;
namespace {

constexpr uint32_t mesh_type = 17;
void* mesh_as_type_table_says(uint32_t name_hash);
void* mesh_lod0_or_name(uint32_t name_hash) { return find_mesh_lod0_or_name(nullptr, name_hash); }

constexpr resource_renderer_services defaults = {nullptr,
                                                 nullptr,
                                                 mesh_lod0_or_name,
                                                 no_answer<void*, const uint8_t*, uint32_t>,
                                                 no_answer<void*, const uint8_t*, uint32_t>,
                                                 no_answer<void, void*>};

}  // namespace

constinit service_table<resource_renderer_services> resource_renderer{defaults};
// Nothing in the game keeps what these answer: their defaults are its answer.
// The second handle copied at start-up is one the lighting code reads;
// which of the renderer's textures it is, is not known.
const service_default_declared resource_renderer_lighting_texture_declared{
    resource_renderer, "lighting_texture", "which renderer texture the lighting code reads is not known"};
// The default lookup is the game's own: each name as the type table says for
// meshes, its first level of detail first.
const service_default_declared mesh_lookup_declared{resource_renderer, "mesh_lookup",
                                                    "the type table's mesh lookup is the game's"};

namespace {

std::vector<resource_pack_slot*>& context_stack() {
  static std::vector<resource_pack_slot*> stack;
  return stack;
}

pack_directory* directory_of(resource_pack_slot* slot) { return slot != nullptr ? slot->directory : nullptr; }

resource_pack_slot* top_slot() {
  recursive_lock_guard guard(&resource_context_lock);
  return context_stack().empty() ? nullptr : context_stack().back();
}

constexpr uint32_t tag_tex = 0x00584554;  // "TEX"

// The current context's directory search, with both locks held by the caller.
void* find_in_current(resource_key key, uint32_t* size, resource_pack_slot** slot) {
  std::vector<resource_pack_slot*>& stack = context_stack();
  pack_directory* d = stack.empty() ? nullptr : directory_of(stack.back());
  // Every caller runs inside a context whose pack has a directory; outside
  // that there is nothing to find.
  if (d == nullptr) return nullptr;
  return d->get_resource(key, size, slot);
}

// A type the renderer keeps through the renderer-resource lookup with its
// code, every other type through the directory search by key.
void* lookup_as_type_table_says(uint32_t type, uint32_t name_hash) {
  if (resource_type_table()[type].renderer_resource == 1) {
    void* r = nullptr;
    resource_renderer_lookup(&r, name_hash, resource_type_code_word(type), nullptr);
    return r;
  }
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  return find_in_current(resource_key(name_hash, type), nullptr, nullptr);
}

void* mesh_as_type_table_says(uint32_t name_hash) { return lookup_as_type_table_says(mesh_type, name_hash); }

// The object of a name and tag in a directory's merged package.
void* merged_lookup(const pack_directory* d, uint32_t name_hash, uint32_t tag) {
  if (d == nullptr || d->merged_package == nullptr) return nullptr;
  apk_entry* e = apk_find_entry(d->merged_package, name_hash, tag);
  return e != nullptr ? apk_find_resource(e, d->merged_package, tag, 0) : nullptr;
}

// Visits d and its fall-backs in the order of pack_directory::search (the
// directory, partition 1's first slot for partition 6, the parent chain,
// the loaded slots of a kind-2 partition) until visit answers non-null.
template <class F>
void* along_chain(const pack_directory* d, F& visit, resource_pack_slot** where, uint32_t depth = 0) {
  if (d == nullptr || depth > 64) return nullptr;
  if (void* r = visit(d)) {
    if (where != nullptr) *where = d->owner;
    return r;
  }
  resource_partition* part = d->owner != nullptr ? d->owner->partition : nullptr;
  if (part != nullptr && part->index == 6) {
    worldly_pack_slot* first = resource_partition_first_slot(1);
    if (first != nullptr && first->state == pack_slot_loaded && first->directory != nullptr)
      if (void* r = visit(first->directory)) {
        if (where != nullptr) *where = first;
        return r;
      }
  }
  if (d->parent != nullptr && d->parent != d)
    if (void* r = along_chain(d->parent, visit, where, depth + 1)) return r;
  if (part != nullptr && part->kind == 2) {
    for (worldly_pack_slot* s : part->slots) {
      if (s->state != pack_slot_loaded || s->directory == nullptr || s->directory == d) continue;
      if (void* r = visit(s->directory)) {
        if (where != nullptr) *where = s;
        return r;
      }
    }
  }
  return nullptr;
}

}  // namespace

resource_pack_slot* resource_context_push(resource_pack_slot* slot) {
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  std::vector<resource_pack_slot*>& stack = context_stack();
  resource_pack_slot* previous = stack.empty() ? nullptr : stack.back();
  stack.push_back(slot);
  current_pack_directory = directory_of(slot);
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
  return previous;
}

resource_pack_slot* resource_context_pop() {
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  std::vector<resource_pack_slot*>& stack = context_stack();
  resource_pack_slot* popped = nullptr;
  if (!stack.empty()) {
    popped = stack.back();
    stack.pop_back();
  }
  current_pack_directory = stack.empty() ? nullptr : directory_of(stack.back());
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
  return popped;
}

resource_pack_slot* resource_context_current() { return top_slot(); }

uint32_t resource_context_depth() {
  recursive_lock_guard guard(&resource_context_lock);
  return static_cast<uint32_t>(context_stack().size());
}

resource_context_scope::resource_context_scope(resource_pack_slot* slot) : previous(0), pushed(0), pad{} {
  recursive_lock_enter(&resource_system_lock);
  recursive_lock_enter(&resource_context_lock);
  resource_pack_slot* before = slot == nullptr ? resource_context_current() : resource_context_push(slot);
  previous = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(before));
  pushed = slot != nullptr ? 1 : 0;
}

resource_context_scope::~resource_context_scope() {
  if (pushed == 1) resource_context_pop();
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
}

void* resource_context_end(void* x) {
  resource_context_pop();
  recursive_lock_release(&resource_context_lock);
  recursive_lock_release(&resource_system_lock);
  return x;
}

void* resource_find(resource_key key, uint32_t* size, resource_pack_slot** slot) {
  if (slot != nullptr) *slot = nullptr;
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  return find_in_current(key, size, slot);
}

void* resource_find_by_type_code(uint32_t name_hash, uint32_t code, resource_entry** entry) {
  if (entry != nullptr) *entry = nullptr;
  recursive_lock_guard guard(&resource_system_lock);
  resource_pack_slot* top = top_slot();
  pack_directory* d = directory_of(top);
  if (d == nullptr || !top->is_searchable() || name_hash == 0) return nullptr;
  uint32_t type = resource_type_of_tag(code);
  auto visit = [&](const pack_directory* p) -> void* {
    if (void* r = merged_lookup(p, name_hash, code)) return r;
    if (type == 0) return nullptr;
    resource_entry* e = p->find_in_type(resource_key(name_hash, type));
    if (e == nullptr || e->data == nullptr) return nullptr;
    if (entry != nullptr) *entry = e;
    return e->get_data();
  };
  return along_chain(d, visit, nullptr);
}

void* pack_slot_lookup_forward(resource_pack_slot* slot, resource_key key, uint32_t* size,
                               resource_pack_slot** found) {
  if (slot == nullptr) return nullptr;
  return slot->get_resource(key, size, found);
}

void* resource_handle_lookup(void** handle, resource_key key, uint32_t* size, resource_pack_slot** slot) {
  if (slot != nullptr) *slot = nullptr;
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  void* r = find_in_current(key, size, slot);
  if (handle != nullptr) *handle = r;
  return r;
}

void resource_renderer_lookup(void** handle, uint32_t name_hash, uint32_t tag, void** slot) {
  recursive_lock_guard system(&resource_system_lock);
  recursive_lock_guard context(&resource_context_lock);
  resource_pack_slot* top = top_slot();
  pack_directory* d = directory_of(top);
  resource_pack_slot* where = nullptr;
  void* r = nullptr;
  if (d != nullptr && top->is_searchable() && name_hash != 0) {
    auto visit = [&](const pack_directory* p) { return merged_lookup(p, name_hash, tag); };
    r = along_chain(d, visit, &where);
  }
  if (r == nullptr && tag == tag_tex) r = resource_renderer().default_texture;
  if (r == nullptr && name_hash != 0) {
    // A tag of a type the renderer does not keep: the resource by its type
    // and name, where the directories hold it.
    const uint32_t type = resource_type_of_tag(tag);
    if (type != 0 && resource_type_table()[type].renderer_resource != 1) r = find_resource(static_cast<int32_t>(type), name_hash);
  }
  if (handle != nullptr) *handle = r;
  if (slot != nullptr) *slot = where;
}

void* find_mesh_lod0_or_name(void** handle, uint32_t name_hash) {
  // A mesh with levels of detail is packed under its name with "000"
  // appended for the nearest one; a mesh without them under its own name.
  void* r = mesh_as_type_table_says(string_hash_append(name_hash, "000"));
  if (r == nullptr) r = mesh_as_type_table_says(name_hash);
  if (handle != nullptr) *handle = r;
  return r;
}

void* find_resource(int32_t type, uint32_t name_hash) {
  if (type < 0 || !resource_type_valid(static_cast<uint32_t>(type))) {
    debug_printf("find_resource: resource type %d is not a type of the resource table (0 to %u)\n", type,
                 resource_type_count - 1);
    return nullptr;
  }
  const uint32_t t = static_cast<uint32_t>(type);
  if (t == 14) {
    void* r = nullptr;
    resource_renderer_lookup(&r, name_hash, tag_tex, nullptr);
    return r;
  }
  if (t == mesh_type) {
    // An installation that left the mesh lookup out gets the type table's.
    void* (*mesh_lookup)(uint32_t) = resource_renderer().mesh_lookup;
    return mesh_lookup != nullptr ? mesh_lookup(name_hash) : mesh_as_type_table_says(name_hash);
  }
  return lookup_as_type_table_says(t, name_hash);
}

void* resource_get_by_type(void** handle, uint32_t type, uint32_t name_hash) {
  void* r = find_resource(static_cast<int32_t>(type), name_hash);
  if (handle != nullptr) *handle = r;
  return r;
}
