/*
 * Reads a sign's text after the actor's own data, reporting a failed read as an overrun, and
 * finalizes it before the actor's release.
 */
#include "entity/kinds/sign.h"

#include "resources/mash/mash_info.h"
#include "resources/mash/mash_string.h"

void sign::unmash(mash_info& info, void* owner, uint32_t section) {
  actor::unmash(info, owner, section);
  if (!mash_unmash_string_from(sign_text, info, 1, section))
    info.fail(mash_fault_overrun);
}

void sign::post_unmash() {
  actor::post_unmash();
  sign_text.count_instance();
}

void sign::release_members() {
  sign_text.finalize();
  actor::release_members();
}
