// sign: an actor that carries a text (its sign_text, in the pack after it).
#pragma once

#include <cstddef>

#include "core/strings/mstring.h"
#include "entity/actor/actor.h"

class sign : public actor {
  MASH_CLASS_GLUE(sign, "sign", actor)

 public:
  explicit sign(mash_in_place_t t) : actor(t), sign_text(mString::in_place_tag{}) {}
  ~sign() override { sign_text.finalize(); }

  void unmash(mash_info& info, void* owner, uint32_t section) override;
  void post_unmash() override;
  void release_members() override;

  bool is_sign() const override { return true; }
  uint32_t get_flavor() const override { return 23; }  // "SIGN"
  uint32_t get_object_size() const override { return get_size(); }

  mString sign_text;  // 232
};
static_assert(sizeof(sign) == 244);
static_assert(offsetof(sign, sign_text) == 232);
