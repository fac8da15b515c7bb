#pragma once
// Spawn records loaded the way their holders keep them: an owning pointer
// vector of records written by the spawn record writer, fixed up in place
// with the record classes bound, and released when the list goes.

#include <vector>

#include "fixtures/packs/byte_writer.h"
#include "fixtures/city/spawn/spawn_record_writer.h"
#include "resources/classes/register_mash_classes.h"
#include "resources/mash/mash_object.h"
#include "resources/mash/mash_ptr_vector.h"
#include "world/peds/spawn_tables/spawn_records.h"

struct spawn_record_list {
  mash_ptr_vector<mash_virtual_base> records;
  void unmash(mash_info& info, void* owner, uint32_t section) {
    records.unmash_count(info, this, section);
    records.unmash(info, this, section);
  }
  void post_unmash() { records.post_unmash_elements(); }
};

// The record classes in the class registry, once: registering builds an
// object of each class that is never destroyed, so its strings stay counted
// (a test counting live strings takes its baseline after this).
inline void spawn_record_classes_ready() {
  static const bool ready = [] {
    bind_spawn_record_mash_classes();
    register_mash_classes();
    return true;
  }();
  (void)ready;
}

struct loaded_spawn_records {
  explicit loaded_spawn_records(const std::vector<spawn_record_desc>& records)
      : image(spawn_record_list_image(records)) {
    spawn_record_classes_ready();
    list = mash_fixup_resource<spawn_record_list>(image.data(), image.size());
  }
  ~loaded_spawn_records() {
    if (list != nullptr) list->records.clear();
  }
  loaded_spawn_records(const loaded_spawn_records&) = delete;
  loaded_spawn_records& operator=(const loaded_spawn_records&) = delete;

  // Record i when it is of class T, else null.
  template <class T>
  T* at(uint32_t i) const {
    mash_virtual_base* r = list != nullptr && i < list->records.count ? list->records[i] : nullptr;
    return r != nullptr && r->get_class_hash() == T::mash_class_hash ? static_cast<T*>(r) : nullptr;
  }

  fixture_buffer image;
  spawn_record_list* list = nullptr;
};
