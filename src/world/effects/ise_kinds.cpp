#include "world/effects/ise_kinds.h"

#include "resources/mash/mash_object.h"

namespace Ise {

Meta::Meta(const Meta& source) : Effect(source) {
  child_names = source.child_names;
  std::memset(static_cast<void*>(&children), 0, sizeof children);
  owns_child_names = 0;
  std::memset(reserved_113, 0, sizeof reserved_113);
  callback_object[0] = callback_object[1] = 0;
  SetState(state_ready);
}

Effect* Meta::Clone() const { return new Meta(*this); }

void Meta::unmash(mash_info& info, void* owner, uint32_t section) {
  Effect::unmash(info, owner, section);
  std::memset(static_cast<void*>(&children), 0, sizeof children);
  child_names = nullptr;
  if (!info.read_presence()) return;
  auto* names = reinterpret_cast<mash_vector<uint32_t>*>(info.take(section, 4, sizeof(mash_vector<uint32_t>)));
  if (names == nullptr) return;
  names->unmash_count(info, this, section);
  names->unmash(info, this, section);
  if (info.ok()) child_names = names;
}

void Meta::post_unmash() {
  Effect::post_unmash();
  SetState(state_ready);
}

void Meta::CollectReferences(std::set<uint32_t>& names) const {
  if (child_names == nullptr) return;
  for (uint32_t n : *child_names) names.insert(n);
}

}  // namespace Ise
