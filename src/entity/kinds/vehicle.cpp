#include "entity/kinds/vehicle.h"

#include <cstring>

#include "resources/mash/mash_info.h"

namespace {

template <class T>
void read_vector(mash_vector<T>& v, mash_info& info, void* owner, uint32_t section) {
  v.unmash_count(info, owner, section);
  v.unmash(info, owner, section);
}

}  // namespace

vehicle::~vehicle() { release_vectors(); }

void vehicle::unmash(mash_info& info, void* owner, uint32_t section) {
  conglomerate::unmash(info, owner, section);
  read_vector(handled_members, info, this, section);
  read_vector(saved_locals, info, this, section);
  read_vector(words_464, info, this, section);
  // TODO(audio): the sound block's own unmash.
  read_vector(parts, info, this, section);
  read_vector(partners, info, this, section);
  read_vector(health, info, this, section);
  // The four embedded objects read nothing.
}

void vehicle::post_unmash() {
  conglomerate::post_unmash();
  // TODO(audio): the sound block restores itself.
  std::memset(small_objects, 0, sizeof(small_objects));
  // TODO(world): the vehicle's own set-up step with argument 1.
}

void vehicle::release_vectors() {
  // In the reverse order of the fields; storage is freed only where it lies
  // outside the image.
  health.release();
  partners.release();
  parts.release();
  // TODO(audio): the sound block is released in place.
  words_464.release();
  saved_locals.release();
  handled_members.release();
}

void vehicle::release_members() {
  release_vectors();
  conglomerate::release_members();
}
