#pragma once
// The per-actor AI object. Its behaviour modules are found by kind through a
// 64-bit presence mask over a dense table sorted by kind: the module of kind
// k sits at the number of mask bits below k.
//
// TODO(ai): the rest of the core (its resource, actor, machines, locks,
// set-up and frame) comes with the AI core; only the module table is here.

#include <cstdint>

#include "resources/mash/mash_ptr_vector.h"

class info_node;

struct ai_core {
  mash_ptr_vector<info_node>* modules = nullptr;  // sorted by kind; null without modules
  uint64_t module_mask = 0;                       // bit k: a module of kind k is present
  uint8_t owns_module_table = 0;                  // 1: the table was made here

  ai_core() = default;
  ~ai_core();
  ai_core(const ai_core&) = delete;
  ai_core& operator=(const ai_core&) = delete;

  // Adds a module made at run time: its kind is set from its class; a
  // second module of a kind answers null and changes nothing (the caller
  // keeps it); otherwise the table (made on first use) holds it in kind
  // order, the mask gains its bit, it is bound and registered, and the
  // module now held is answered.
  info_node* add_inode(info_node* module);
  // The module of that kind, or null.
  info_node* get_inode(uint32_t kind) const;
  bool has_inode(uint32_t kind) const { return kind < 64 && (module_mask >> kind & 1u) != 0; }
};
