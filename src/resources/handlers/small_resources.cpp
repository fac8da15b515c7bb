/*
 * Passes the text resource's load and unload steps on to its string, zeroing the name word after
 * load.
 */
#include "resources/handlers/small_resources.h"

#include "resources/mash/mash_info.h"

void text_resource::unmash(mash_info& info, void* owner, uint32_t section) { text.unmash(info, this, section); }

void text_resource::post_unmash() {
  name = 0;
  text.count_instance();
}

void text_resource::release_members() { text.finalize(); }
