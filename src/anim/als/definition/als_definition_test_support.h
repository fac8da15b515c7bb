#pragma once
// An ".ALS" image loaded in place over its own copy of the bytes through the
// resource handler's paths, and unloaded with it; for tests and benchmarks
// that run machines over written definitions.

#include <cstdint>
#include <vector>

#include "anim/als/definition/als_definition.h"
#include "anim/als/definition/als_definition_handler.h"
#include "anim/als/meta/als_meta_anim.h"
#include "anim/als/rules/als_rules.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"

// The classes a definition's image names, bound and registered.
inline void als_bind_definition_classes() {
  als::bind_meta_anim_mash_classes();
  als::bind_als_definition_mash_classes();
  als::bind_rule_mash_classes();
  register_mash_classes();
}

struct als_loaded_definition {
  fixture_buffer buffer;
  resource_entry entry{};
  als::animation_logic_system_shared* definition = nullptr;  // null: refused

  explicit als_loaded_definition(const std::vector<uint8_t>& bytes) : buffer(bytes) {
    entry.name = compute_string_hash("loaded_test_als");
    entry.type = als_definition_resource_type;
    entry.size = buffer.size();
    entry.data = buffer.data();
    entry.object = buffer.data() + 16;
    definition = unmash_resource<als::animation_logic_system_shared>(&entry);
  }
  ~als_loaded_definition() {
    if (definition) release_resource<als::animation_logic_system_shared>(&entry);
  }
  als_loaded_definition(const als_loaded_definition&) = delete;
  als_loaded_definition& operator=(const als_loaded_definition&) = delete;
};
