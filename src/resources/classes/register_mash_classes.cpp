/*
 * Collects in-place constructors by row of the class list, then walks the list once per library
 * and enters each registered row. A bound row is built in a scratch block so that its class table
 * can be read, and an unbound row is entered without one. After a library's walk its done flag
 * sends later binds straight to the registry.
 */
#include "resources/classes/register_mash_classes.h"

#include <array>

#include "core/debug/debug.h"
#include "resources/classes/mash_class_glue.h"
#include "resources/classes/mash_class_registry.h"
#include "resources/classes/mash_class_table.h"
#include "resources/mash/mash_memory.h"

namespace {

// Must not fall below the 8192 bytes that mash_bind_class allows a class.
constexpr uint32_t scratch_size = 8192;
constexpr uint32_t scratch_alignment = 4096;

// Indexed by row of mash_class_table; null means not bound. Being a function-local static, it
// exists by the first bind, however early that comes.
std::array<mash_construct_fn, mash_class_table_count>& bindings() {
  static std::array<mash_construct_fn, mash_class_table_count> fns{};
  return fns;
}

// Indexed by library number: 0 for the game, 1 for the effect library.
bool done[2] = {false, false};

void register_one(const mash_class_info& row, mash_construct_fn construct, void* scratch) {
  if (construct == nullptr) {
    mash_class_registry::register_unbuilt(&row);
    return;
  }
  // Each object is built over the previous one and never destroyed: only its
  // class table is read.
  construct(scratch);
  mash_class_registry::register_class(&row.hash, static_cast<mash_virtual_base*>(scratch));
}

void register_library(uint8_t library) {
  if (done[library]) return;
  void* scratch = mash_aligned_alloc(scratch_size, scratch_alignment);
  if (scratch == nullptr) {
    debug_printf("register_mash_classes: no scratch block, no class registered\n");
    // done stays false, so a later call tries again.
    return;
  }
  for (uint32_t i = 0; i < mash_class_table_count; ++i) {
    const mash_class_info& row = mash_class_table[i];
    if (row.library == library && row.registered) register_one(row, bindings()[i], scratch);
  }
  mash_aligned_free(scratch);
  done[library] = true;
}

}  // namespace

bool mash_class_bind(uint32_t hash, mash_construct_fn construct) {
  const mash_class_info* info = mash_class_info_find(hash);
  if (info == nullptr || !info->registered || construct == nullptr) return false;
  // The row came from the table itself, so the pointer difference is its index.
  bindings()[info - mash_class_table] = construct;
  if (done[info->library]) {
    // Bound after its library was registered: register it now.
    void* scratch = mash_aligned_alloc(scratch_size, scratch_alignment);
    if (scratch == nullptr) return false;
    construct(scratch);
    // Fills the entry made without a table, or gives false if the hash already holds a different
    // one.
    bool ok = mash_class_registry::register_class(&info->hash, static_cast<mash_virtual_base*>(scratch));
    mash_aligned_free(scratch);
    return ok;
  }
  return true;
}

void register_mash_classes() { register_library(mash_library_game); }

void register_effect_mash_classes() { register_library(mash_library_effect); }
