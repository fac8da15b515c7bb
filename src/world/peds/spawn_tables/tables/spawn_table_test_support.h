#pragma once
// Spawn tables loaded the way their handlers load them: a written image
// fixed up in place with the item, flag collection, spawn data and zone
// classes bound, and released when the fixture goes.

#include <vector>

#include "fixtures/city/spawn/spawn_table_writer.h"
#include "fixtures/packs/byte_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/handlers/mashable_resource_handler.h"
#include "resources/packs/pack_format.h"
#include "world/peds/spawn_tables/spawn_records.h"
#include "world/peds/spawn_tables/tables/spawn_table_images.h"

// The classes in the class registry, once: registering builds an object of
// each class that is never destroyed, so its strings stay counted (a test
// counting live strings takes its baseline after this).
inline void spawn_table_classes_ready() {
  static const bool ready = [] {
    bind_spawn_record_mash_classes();
    bind_spawn_table_mash_classes();
    register_mash_classes();
    return true;
  }();
  (void)ready;
}

template <class T>
struct loaded_spawn_image {
  loaded_spawn_image(const std::vector<uint8_t>& bytes, uint32_t type, uint32_t name_hash = 0x5150)
      : buffer(bytes) {
    spawn_table_classes_ready();
    entry.name = name_hash;
    entry.type = type;
    entry.size = buffer.size();
    entry.data = buffer.data();
    entry.object = buffer.data() + 16;
    root = unmash_resource<T>(&entry);
  }
  ~loaded_spawn_image() { release(); }
  void release() {
    release_resource<T>(&entry);
    root = nullptr;
  }
  loaded_spawn_image(const loaded_spawn_image&) = delete;
  loaded_spawn_image& operator=(const loaded_spawn_image&) = delete;

  fixture_buffer buffer;
  resource_entry entry{};
  T* root = nullptr;
};

inline std::string text_of(const mString* s) { return s != nullptr ? std::string(s->c_str()) : "<null>"; }
inline std::vector<std::string> texts_of(const mash_string_list& l) {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < l.count; ++i) out.push_back(text_of(l.data[i]));
  return out;
}
