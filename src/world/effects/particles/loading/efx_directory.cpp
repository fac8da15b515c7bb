#include "world/effects/particles/loading/efx_directory.h"

#include <cstdio>
#include <cstring>

#include "core/debug/debug.h"
#include "core/locks/shared_spin_lock.h"
#include "core/locks/spin_recursive_lock.h"
#include "core/memory/heap.h"
#include "core/strings/string_hash.h"
#include "render/ngl/dictionaries/ngl_resource_dictionaries.h"
#include "render/ngl/dictionaries/ngl_resources.h"
#include "render/ngl/meshes/ngl_material.h"
#include "resources/apk/apk_format.h"
#include "world/effects/particles/loading/efx_resource_dictionary.h"
#include "world/effects/particles/efx_state.h"

FxEffect* efx_fallback_effect = nullptr;

namespace {

// Holds the global spin lock for a scope.
struct global_lock_scope {
  global_lock_scope() { global_spin_lock_enter(); }
  ~global_lock_scope() { global_spin_lock_leave(); }
};

// A free list over one block, made on first need and kept for the process.
template <typename Record, int Size>
struct directory_pool {
  Record* block = nullptr;
  void* free_head = nullptr;
  int blocks_created = 0;
  int in_use = 0;

  Record* pop() {
    if (free_head == nullptr && blocks_created == 0) {
      blocks_created = 1;
      block = static_cast<Record*>(heap_alloc(sizeof(Record) * Size));
      if (block == nullptr) return nullptr;
      for (int k = 0; k < Size; ++k) {
        void* next = k + 1 < Size ? static_cast<void*>(&block[k + 1]) : nullptr;
        std::memcpy(&block[k], &next, sizeof next);
      }
      free_head = block;
    }
    if (free_head == nullptr) return nullptr;
    Record* record = static_cast<Record*>(free_head);
    std::memcpy(&free_head, record, sizeof free_head);
    ++in_use;
    return record;
  }
  void push(Record* record) {
    std::memset(record, 0, sizeof *record);
    std::memcpy(record, &free_head, sizeof free_head);
    free_head = record;
    --in_use;
  }
};

directory_pool<FxEffectDirectoryEntry, efx_directory_entry_pool_size> entry_pool;
directory_pool<FxEffectDirectoryElement, efx_directory_element_pool_size> element_pool;
bool directory_initialised = false;

// Sub-effects lead to sub-effects; data that loops is cut here and counts as
// missing components rather than walking the stack away.
constexpr int max_effect_depth = 16;

void release_entry(FxEffectDirectoryEntry* entry) {
  for (FxEffectDirectoryElement* element = entry->elements; element != nullptr;) {
    FxEffectDirectoryElement* next = element->next;
    element_pool.push(element);
    element = next;
  }
  entry->elements = nullptr;
  heap_free(entry->name_copy);
  entry->name_copy = nullptr;
  entry_pool.push(entry);
}

void report_missing(const FxEffect* definition) {
  if (definition->name != nullptr)
    debug_printf("EFX: Effect %s has missing components", definition->name);
  else {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", definition->hash);
    debug_printf("EFX: Effect %s has missing components", hex);
  }
}

// Calls fn(reference) for each sub-effect reference of the element and each
// nested-effect visual.
template <typename Fn>
void for_each_effect_reference(FxElement* element, Fn fn) {
  fn(element->death_effect);
  fn(element->collision_effect);
  fn(element->path_effect);
  if (element->type == fx_element_nested_effect) {
    FxReference* visuals = element->visual_list();
    for (int v = 0; visuals != nullptr && v < element->visual_count; ++v) fn(visuals[v]);
  }
}

// One spawn's walk over a definition and the effects it leads to. Each
// definition is walked once: shared sub-effects would otherwise be walked
// once per path to them, which grows with the power of the depth.
struct seeded_walk {
  static constexpr int room = 256;
  const FxEffect* seen[room];
  int seen_count = 0;
  const FxEffect* path[max_effect_depth + 1];
  int depth = 0;

  bool on_path(const FxEffect* definition) const {
    for (int i = 0; i < depth; ++i)
      if (path[i] == definition) return true;
    return false;
  }
  bool seen_before(const FxEffect* definition) const {
    for (int i = 0; i < seen_count; ++i)
      if (seen[i] == definition) return true;
    return false;
  }

  bool visit(const FxEffect* definition) {
    if (definition == nullptr) return false;
    // A loop back: the rest counts as missing.
    if (on_path(definition)) {
      report_missing(definition);
      return false;
    }
    // Walked (or cut) already on another path, and not seeded, or the walk
    // would have ended there.
    if (seen_before(definition)) return false;
    // Too deep or too wide: cut here, once, as missing.
    if (seen_count == room) {
      report_missing(definition);
      return false;
    }
    seen[seen_count++] = definition;
    if (depth > max_effect_depth) {
      report_missing(definition);
      return false;
    }
    path[depth++] = definition;
    const bool found = walk_elements(definition);
    --depth;
    return found;
  }

  bool walk_elements(const FxEffect* definition) {
    for (uint32_t i = 0; i < definition->element_count(); ++i) {
      FxElement* element = &definition->elements[i];
      if (element->flags & fx_element_flags::seeded_random) return true;
      if (element->flags & fx_element_flags::unresolved) {
        efx_resolve_element(element);
        if (element->flags & fx_element_flags::unresolved) report_missing(definition);
      }
      bool found = false;
      for_each_effect_reference(element, [&](FxReference& reference) {
        if (!found && reference.pointer != nullptr) found = visit(static_cast<const FxEffect*>(reference.pointer));
      });
      if (found) return true;
    }
    return false;
  }
};

// Switches every instance of one definition to another, owning the ring so
// that no collector moves slots meanwhile.
void rebind_instances(FxEffect* from, FxEffect* to) {
  efx_state* state = efx_get_state();
  if (state == nullptr) return;
  for (;;) {
    int32_t expected = 0;
    if (__atomic_compare_exchange_n(&state->ring_access, &expected, -1, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST))
      break;
  }
  const uint32_t reserved = __atomic_load_n(&state->ring_reserved, __ATOMIC_ACQUIRE);
  for (uint32_t p = state->ring_tail; p != reserved; ++p) {
    FxInstance* instance = &state->instances[state->ring_slots[p % efx_instance_capacity]];
    if (instance->definition != from) continue;
    shared_spin_lock* lock = reinterpret_cast<shared_spin_lock*>(instance);
    lock->lock_exclusive();
    instance->definition = to;
    lock->unlock_exclusive();
  }
  __atomic_store_n(&state->ring_access, 0, __ATOMIC_RELEASE);
}

}  // namespace

void FxEffectDirectoryEntry::add_element(FxEffect* definition) {
  if (definition == nullptr) return;
  for (FxEffectDirectoryElement* e = elements; e != nullptr; e = e->next)
    if (e->definition == definition) return;
  FxEffectDirectoryElement* element = element_pool.pop();
  if (element == nullptr) {
    debug_printf("Out of pool memory limit");
    debug_printf("can't allocate another FxEffectDirectoryElement");
    return;
  }
  element->definition = definition;
  element->next = elements;
  elements = element;
}

void efx_directory_init() {
  if (directory_initialised) return;
  directory_initialised = true;
  if (efx_fallback_effect != nullptr) {
    global_lock_scope lock;
    efx_directory_add(efx_fallback_effect);
  }
}

void efx_directory_shutdown() {
  if (!directory_initialised) return;
  global_lock_scope lock;
  while (efx_resource_dictionary.header != nullptr) {
    void** first = static_cast<void**>(efx_resource_dictionary.header[1]);
    if (first == nullptr) break;
    auto* entry = static_cast<FxEffectDirectoryEntry*>(first[0]);
    if (!efx_resource_dictionary.remove<skip_list_word3_key>(entry)) break;
    release_entry(entry);
  }
  efx_resource_dictionary.clear<skip_list_word3_key>();
  efx_fallback_effect = nullptr;
  directory_initialised = false;
}

FxEffectDirectoryEntry* efx_directory_find_entry(uint32_t hash) {
  return static_cast<FxEffectDirectoryEntry*>(efx_resource_dictionary.find_key<skip_list_word3_key>(hash));
}

FxEffectDirectoryEntry* efx_directory_add(FxEffect* definition) {
  if (definition == nullptr) return nullptr;
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(definition->hash);
  if (entry == nullptr) {
    entry = entry_pool.pop();
    if (entry == nullptr) {
      debug_printf("Out of pool memory limit");
      debug_printf("Failed to allocate FxEffectDirectoryEntry from pool");
      return nullptr;
    }
    entry->use_count = 0;
    entry->elements = nullptr;
    entry->key = definition->hash;
    entry->name_copy = nullptr;
    if (definition->name != nullptr) {
      size_t length = std::strlen(definition->name) + 1;
      entry->name_copy = static_cast<char*>(heap_alloc(length));
      if (entry->name_copy != nullptr) std::memcpy(entry->name_copy, definition->name, length);
    }
  }
  entry->add_element(definition);
  efx_resource_dictionary.insert<skip_list_word3_key>(entry);
  return entry;
}

FxEffect* efx_find_effect(uint32_t hash) {
  global_lock_scope lock;
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(hash);
  FxEffect* definition = entry != nullptr ? entry->first_definition() : nullptr;
  return definition != nullptr ? definition : efx_fallback_effect;
}

void efx_resolve_fallback() {
  efx_fallback_effect = nullptr;
  FxEffect* found = efx_find_effect(compute_string_hash("efx_missing"));
  efx_fallback_effect = found;
  efx_resolve_definition(found);
}

namespace {

// Element types drawn with a material: the sprites, discs, tubes and marks.
bool drawn_with_material(uint8_t type) { return type <= 6 || type == 12; }

// The material and mesh visuals, through the renderer: a material is the
// resource of that name when the resource lookup knows it, else the
// renderer's own material of that name; a mesh comes from the renderer's
// meshes. What is not loaded stays null until a later resolve finds it:
// the element draws without it rather than counting as a missing component.
void resolve_renderer_visuals(FxElement* element) {
  const bool material = drawn_with_material(element->type);
  if (!material && element->type != fx_element_mesh) return;
  FxReference* visuals = element->visual_list();
  for (int v = 0; visuals != nullptr && v < element->visual_count; ++v) {
    FxReference& reference = visuals[v];
    if (reference.hash == 0 || reference.pointer != nullptr) continue;
    if (material) {
      void* found = nglGetResource(reference.hash, apk_tag("MAT"));
      reference.pointer = found != nullptr ? found : ngl_find_material(reference.hash);
    } else {
      reference.pointer =
          ngl_resource_dictionaries[ngl_registry_meshes].find_key<ngl_resource_name_key>(reference.hash);
    }
  }
}

}  // namespace

void efx_resolve_element(FxElement* element) {
  bool any = false;
  bool missing = false;
  for_each_effect_reference(element, [&](FxReference& reference) {
    if (reference.hash == 0) return;
    any = true;
    if (reference.pointer == nullptr || reference.pointer == efx_fallback_effect) {
      FxEffectDirectoryEntry* entry = efx_directory_find_entry(reference.hash);
      reference.pointer = entry != nullptr ? entry->first_definition() : nullptr;
    }
    if (reference.pointer == nullptr) missing = true;
  });
  resolve_renderer_visuals(element);
  if (any) element->flags |= fx_element_flags::has_references;
  if (missing)
    element->flags |= fx_element_flags::unresolved;
  else
    element->flags &= ~fx_element_flags::unresolved;
}

void efx_resolve_definition(FxEffect* definition) {
  if (definition == nullptr) return;
  for (uint32_t i = 0; i < definition->element_count(); ++i) efx_resolve_element(&definition->elements[i]);
}

void efx_directory_remove(FxEffect* definition) {
  if (definition == nullptr) return;
  global_lock_scope lock;
  FxEffectDirectoryEntry* entry = efx_directory_find_entry(definition->hash);
  if (entry == nullptr) return;
  bool found = false;
  for (FxEffectDirectoryElement** link = &entry->elements; *link != nullptr; link = &(*link)->next) {
    if ((*link)->definition != definition) continue;
    FxEffectDirectoryElement* element = *link;
    *link = element->next;
    element_pool.push(element);
    found = true;
    break;
  }
  // A definition that was never added (refused at load) leaves the name's
  // entry and its instances as they are.
  if (!found) return;
  FxEffect* replacement = entry->first_definition();

  // Every other definition that points at the unloaded one.
  for (void** node = efx_resource_dictionary.header != nullptr ? static_cast<void**>(efx_resource_dictionary.header[1])
                                                               : nullptr;
       node != nullptr; node = static_cast<void**>(node[1])) {
    auto* other_entry = static_cast<FxEffectDirectoryEntry*>(node[0]);
    for (FxEffectDirectoryElement* e = other_entry->elements; e != nullptr; e = e->next) {
      FxEffect* other = e->definition;
      if (other == definition || other == replacement) continue;
      for (uint32_t i = 0; i < other->element_count(); ++i) {
        FxElement* element = &other->elements[i];
        if (!(element->flags & fx_element_flags::has_references)) continue;
        bool changed = false;
        for_each_effect_reference(element, [&](FxReference& reference) {
          if (reference.pointer != definition) return;
          reference.pointer = replacement;
          changed = true;
        });
        if (changed && replacement == nullptr) element->flags |= fx_element_flags::unresolved;
      }
    }
  }

  if (replacement != nullptr) {
    rebind_instances(definition, replacement);
    return;
  }
  efx_stop_instances_of(definition);
  if (__atomic_load_n(&entry->use_count, __ATOMIC_ACQUIRE) == 0) {
    efx_resource_dictionary.remove<skip_list_word3_key>(entry);
    release_entry(entry);
  }
}

bool efx_has_seeded_random(const FxEffect* definition) {
  global_lock_scope lock;
  seeded_walk walk;
  return walk.visit(definition);
}

int efx_directory_entries_in_use() { return entry_pool.in_use; }
int efx_directory_elements_in_use() { return element_pool.in_use; }
