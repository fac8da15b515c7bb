#include "entity/kinds/sign.h"

#include "resources/mash/mash_info.h"

void sign::unmash(mash_info& info, void* owner, uint32_t section) {
  actor::unmash(info, owner, section);
  if (!sign_text.unmash_from(info.base[1], info.size[1], info.cursor[1], info.base[section], info.size[section],
                             info.cursor[section]))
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
