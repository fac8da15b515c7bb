#pragma once
// Effect libraries: resources of type 101 ("ise_library") holding effect
// definitions loaded in place, indexed by effect name in an AVL map. The
// library handler turns a loaded resource into a library, registers it with
// the manager and, at unload, unregisters and dismantles it.
//
// Stored form (after the 16-byte header; records in stream 0, counts and
// presence bytes in stream 1): the 20-byte library record; the node count;
// per node the 20-byte node, presence 0xAF and the 8-byte entry, presence
// 0xAF and the effect (fill skipped, class word, its members).

#include <cstddef>
#include <cstdint>

#include "resources/mash/mash_avl_map.h"

namespace Ise {

class Effect;

struct Library {
  uint32_t key;          // the name hash of the library's resource
  mash_avl_map effects;  // effect name hash -> Effect*
};
static_assert(sizeof(Library) == 20);
static_assert(offsetof(Library, effects) == 4);

// Fixes a library up where its bytes lie and post-loads its effects (in key
// order: post_unmash, then instance data). Null, with one report, for bytes
// that are not a whole library: a presence byte other than 0xAF, a read past
// a stream, an unknown class. Nothing needs freeing then.
Library* ise_library_load(uint8_t* bytes, uint32_t size, uint32_t key);
// Detaches every definition's instance data and takes the index apart; the
// bytes stay the resource's.
void ise_library_teardown(Library* library);
// This library's definition of the name, or null.
Effect* ise_library_find(const Library* library, uint32_t name);

// Registers every effect-library class with the class registry; later calls
// do nothing.
void register_ise_classes();

// The type-101 resource handler: load, register with the manager; at unload
// unregister and tear down.
void install_ise_library_handler();

}  // namespace Ise
