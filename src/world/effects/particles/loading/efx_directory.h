#pragma once
// The effect directory: effect names to every loaded definition of that
// name, the most recently loaded first. Entries and elements come from
// fixed pools of 900 and 1000 made on first need; the entries sit in the
// effects' keyed skip list (efx_resource_dictionary). Every change and
// lookup runs under the global spin lock.

#include <cstdint>

#include "world/effects/particles/loading/efx_definition.h"

struct FxEffectDirectoryElement {
  FxEffect* definition;  // the free-list link while free
  FxEffectDirectoryElement* next;
};
static_assert(sizeof(FxEffectDirectoryElement) == 8);

struct FxEffectDirectoryEntry {
  uint32_t use_count;  // the free-list link while free
  FxEffectDirectoryElement* elements;
  char* name_copy;
  uint32_t key;  // the name hash, word 3 as the skip list reads it

  FxEffect* first_definition() const { return elements != nullptr ? elements->definition : nullptr; }
  void add_element(FxEffect* definition);
};
static_assert(sizeof(FxEffectDirectoryEntry) == 16);

constexpr int efx_directory_entry_pool_size = 900;
constexpr int efx_directory_element_pool_size = 1000;

// The definition named "efx_missing", null until start-up resolves it.
extern FxEffect* efx_fallback_effect;

void efx_directory_init();
void efx_directory_shutdown();
FxEffectDirectoryEntry* efx_directory_add(FxEffect* definition);
FxEffectDirectoryEntry* efx_directory_find_entry(uint32_t hash);
// The latest definition of the name, else the fallback.
FxEffect* efx_find_effect(uint32_t hash);
// start-up: the fallback is "efx_missing" once its package has loaded.
void efx_resolve_fallback();

// Resolves an element's sub-effect and nested-effect references through the
// directory, setting or clearing its unresolved flag.
void efx_resolve_element(FxElement* element);
void efx_resolve_definition(FxEffect* definition);

// The unload of one definition: it leaves its entry; other definitions'
// references to it and live instances of it move to the entry's next
// definition, or without one its instances stop and an unused entry goes.
void efx_directory_remove(FxEffect* definition);

// Whether a spawn of the definition takes its randomness from its start
// time. It re-resolves what is unresolved and says which effects still miss
// components, each spawn.
bool efx_has_seeded_random(const FxEffect* definition);

// For tests: entries and elements taken from the pools.
int efx_directory_entries_in_use();
int efx_directory_elements_in_use();
