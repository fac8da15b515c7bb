/*
 * Holds the current sky in one atomic pointer shared by the whole program: post_unmash publishes
 * the object, while making or releasing a sky clears it.
 */
#include "world/objects/sky.h"

#include <atomic>

#include "resources/classes/mash_class_glue.h"

namespace {
std::atomic<sky*> the_current_sky{nullptr};
}  // namespace

sky* current_sky() { return the_current_sky.load(); }

void sky_clear_instance() { the_current_sky.store(nullptr); }

void bind_sky_mash_class() { mash_bind_class<sky>(); }

void sky::post_unmash() {
  actor::post_unmash();
  the_current_sky.store(this);
}

void sky::release_members() {
  the_current_sky.store(nullptr);
  actor::release_members();
}
