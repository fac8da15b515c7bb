/*
 * Builds a pack from name, type and bytes entries, loads it, and lets a test fetch the resources
 * by name and type. The classes and handlers go in before the load. Lookups through find pass no
 * context of their own, so they are meant for the time between construction and unload.
 */
#pragma once
// A pack of spawn resources loaded through their handlers (types 53 and 63
// installed, the record classes bound) and kept as the current resource
// context while it lives; unloading it runs the handlers' releases.

#include <memory>
#include <string>
#include <vector>

#include "fixtures/packs/pack_writer.h"
#include "resources/handlers/resource_handler.h"
#include "resources/packs/pack_test_support.h"
#include "resources/packs/resource_context.h"
#include "world/peds/spawn_tables/regions/neighborhood_info.h"
#include "world/peds/spawn_tables/regions/region_spawn_interface.h"
#include "world/peds/spawn_tables/spawn_record_test_support.h"

struct spawn_pack_resource {
  std::string name;
  uint32_t type;
  std::vector<uint8_t> bytes;
};

class current_spawn_pack {
 public:
  explicit current_spawn_pack(const std::vector<spawn_pack_resource>& resources) {
    spawn_record_classes_ready();
    install_region_spawn_interface_resource_handler();
    install_neighborhood_resource_handler();
    pack_writer w;
    for (const spawn_pack_resource& r : resources) w.add(r.name, r.type, r.bytes);
    pack = std::make_unique<pack_test::loaded_pack>(w);
    {
      // A temporary scope covers just the load. The flag turns true only when the slot has a
      // directory and load_step returns false.
      resource_context_scope loading(&pack->slot);
      loaded = pack->slot.directory != nullptr && !pack->slot.load_step(nullptr);
    }
    scope = std::make_unique<resource_context_scope>(&pack->slot);
  }
  ~current_spawn_pack() {
    // The unload must come before the table reset, because the releases go through the installed
    // handlers.
    unload();
    resource_handler_table_reset();
  }
  current_spawn_pack(const current_spawn_pack&) = delete;
  current_spawn_pack& operator=(const current_spawn_pack&) = delete;

  // May be called early by a test: the cleared flag makes the destructor's second call skip
  // unload_step.
  void unload() {
    scope.reset();
    if (pack != nullptr && loaded) pack->slot.unload_step(nullptr);
    loaded = false;
  }
  template <class T>
  T* find(const char* name, uint32_t type) const {
    return static_cast<T*>(resource_find(resource_key(compute_string_hash(name), type), nullptr, nullptr));
  }

  std::unique_ptr<pack_test::loaded_pack> pack;
  std::unique_ptr<resource_context_scope> scope;
  bool loaded = false;
};
