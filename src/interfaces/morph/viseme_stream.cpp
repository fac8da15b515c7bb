/*
 * Loads a lip-movement stream's samples in place, frees them, reads its length and registers the
 * handler for its resource type.
 */
#include "interfaces/morph/viseme_stream.h"

#include <cstring>

#include "resources/handlers/mashable_resource_handler.h"
#include "resources/handlers/resource_handler.h"

void VisemeStream::unmash(mash_info& info, void* owner, uint32_t section) {
  samples.unmash_count(info, owner, section);
  samples.unmash(info, owner, section);
}

void VisemeStream::post_unmash() { name = 0; }

void VisemeStream::release_members() { samples.release(); }

float VisemeStream::length() const {
  float seconds = 0.0f;
  // Copied byte by byte, because a byte array must not be read through a float pointer.
  std::memcpy(&seconds, stream_data, sizeof(seconds));
  return seconds;
}

void install_viseme_stream_resource_handler() {
  resource_handler_table_set(viseme_stream_resource_type, &make_resource_handler<mashable_resource_handler<VisemeStream>>);
}
