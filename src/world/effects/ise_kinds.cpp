#include "world/effects/ise_kinds.h"

#include "resources/mash/mash_object.h"

namespace Ise {

CamShake::CamShake(const CamShake& source) : Effect(source) {
  std::memset(reserved_88, 0, sizeof reserved_88);
  ::new (&params) cam_shake_params_record();
  params.values = source.params.values;
  handle = 0;
  std::memset(reserved_164, 0, sizeof reserved_164);
}

void CamShake::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect::unmash(info, owner, section);
  mash_unmash_embedded(params, info, this, section);
}

RumbleEffect::RumbleEffect(const RumbleEffect& source) : Effect3d(source) {
  ::new (&params) ise_rumble_params();
  std::memcpy(params.bytes, source.params.bytes, sizeof params.bytes);
  handle = 0;
  reserved_156 = 0;
}

void RumbleEffect::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect::unmash(info, owner, section);
  mash_unmash_embedded(params, info, this, section);
}

}  // namespace Ise
