/*
 * Fixes up the level records in place, counts their strings, looks levels up by name and releases
 * the strings again. unmash must succeed before post_unmash runs, and release_members undoes both.
 * After release the vector is empty, so find returns null.
 */
#include "resources/handlers/level_descriptor_set.h"

#include <strings.h>

#include <new>

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_memory.h"
#include "resources/mash/mash_vector.h"
#include "resources/packs/record_vector_unmash.h"

void level_descriptor_set::unmash(mash_info& info, void* owner, uint32_t section) {
  // A record whose texts do not fit never becomes reachable.
  unmash_record_vector(descriptors, info, section, 4, [&](level_descriptor& record) {
    // The texts are taken from the block in this order, which must match the file: a record with
    // name "Harbour", an empty text and "x" stores the lengths 7, 0, 1.
    record.name.unmash(info, &record, section);
    record.texts[0].unmash(info, &record, section);
    record.texts[1].unmash(info, &record, section);
    record.lookups[0] = nullptr;
    record.lookups[1] = nullptr;
  });
}

void level_descriptor_set::post_unmash() {
  // unmash_resource writes the entry's name hash here once this returns.
  name_hash = 0;
  for (uint32_t i = 0; i < descriptors.count; ++i) {
    level_descriptor* d = descriptors.data[i];
    if (d == nullptr) continue;
    d->name.count_instance();
    d->texts[0].count_instance();
    d->texts[1].count_instance();
  }
}

void level_descriptor_set::release_members() {
  release_record_vector(descriptors, [](level_descriptor& d) {
    // TODO(world): the level's users free the two lookup structures they
    // build (while a world runs); nothing builds them yet.
    d.lookups[0] = nullptr;
    d.lookups[1] = nullptr;
    // Gives back the three counts post_unmash added for this record.
    d.texts[1].~mString();
    d.texts[0].~mString();
    d.name.~mString();
  });
}

const level_descriptor* level_descriptor_set::find(const char* level_name) const {
  if (level_name == nullptr || descriptors.data == nullptr) return nullptr;
  for (uint32_t i = 0; i < descriptors.count; ++i) {
    const level_descriptor* d = descriptors.data[i];
    // With duplicate names the lowest slot wins.
    if (d != nullptr && strcasecmp(d->name.c_str(), level_name) == 0) return d;
  }
  return nullptr;
}
