#pragma once
// Core AI resources: what an actor's ai_core is built from (its parameters,
// the serialised block of behaviour modules each ai_core copies, the base
// machines it may run and its locomotion layers). A resource of type 86
// (".BAI") that lives in its pack's memory from load to unload.

#include <cstddef>
#include <cstdint>

#include "resources/resource_key.h"
#include "resources/mash/mash_ptr_vector.h"
#include "resources/params/param_list.h"

struct mash_info;
class resource_pack_slot;

inline constexpr uint32_t core_ai_resource_type = 86;

// An 8-byte id of the resource's lists: a machine id {graph name, 85}, or a
// locomotion layer {module short-name hash, word}.
struct ai_resource_id {
  uint32_t name;
  uint32_t type;

  resource_key key() const { return resource_key(name, type); }
  void release_members() {}  // nothing of its own to let go
};
static_assert(sizeof(ai_resource_id) == 8);

struct core_ai_resource {
  uint32_t name;      // the pack entry's name hash, written by the loader
  uint32_t reserved;  // serialised; nothing reads it
  param_list params;  // copied into every ai_core
  uint8_t* module_block;         // first stream, 16-aligned; null without modules
  uint8_t* module_block_second;  // its companion bytes in the second stream
  mash_ptr_vector<ai_resource_id> base_machines;  // the first is the default
  mash_ptr_vector<ai_resource_id> locomotion;     // the first is the default
  resource_pack_slot* pack_context;  // the pack it was loaded in; its machines are looked up there
  uint32_t module_block_size;        // 0: actors built from it have no modules
  uint32_t module_block_second_size;
  uint8_t light;  // actors built from it belong in the light list
  uint8_t pad[3];

  // Handler steps: fix-up in place (the module blocks are placed, not
  // fixed: every ai_core fixes up its own copy), after fix-up (word 0
  // cleared, parameters reset, the current pack recorded), before unload
  // (parameters and both id lists released).
  void unmash(mash_info& info, void* owner, uint32_t section);
  void post_load();
  void release();
  void post_unmash() { post_load(); }
  void release_members() { release(); }
  bool check_loaded(char* why, uint32_t why_size) const;

  // True when a base machine's two words equal the id's.
  bool allows_base_machine(resource_key machine_id) const;
  // The first base machine / locomotion layer; an empty key when the list is empty.
  resource_key default_base_machine() const;
  resource_key default_locomotion() const;
};
static_assert(sizeof(core_ai_resource) == 104);
static_assert(alignof(core_ai_resource) == 8);
static_assert(offsetof(core_ai_resource, params) == 8);
static_assert(offsetof(core_ai_resource, module_block) == 40);
static_assert(offsetof(core_ai_resource, module_block_second) == 44);
static_assert(offsetof(core_ai_resource, base_machines) == 48);
static_assert(offsetof(core_ai_resource, locomotion) == 68);
static_assert(offsetof(core_ai_resource, pack_context) == 88);
static_assert(offsetof(core_ai_resource, module_block_size) == 92);
static_assert(offsetof(core_ai_resource, module_block_second_size) == 96);
static_assert(offsetof(core_ai_resource, light) == 100);

// The loaded core AI resource of that name, in the given pack slot made
// current for the search or in the current context when slot is null.
core_ai_resource* find_core_ai_resource(uint32_t name_hash, resource_pack_slot* slot = nullptr);

void install_core_ai_resource_handler();
