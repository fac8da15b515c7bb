#include "anim/als/meta/als_meta_anim_services.h"

#include "anim/nal/nal_lookups.h"

namespace {

constexpr meta_anim_services defaults = [] {
  meta_anim_services s = answering_nothing<meta_anim_services>();
  // Without a logic system every parameter reads as its default.
  s.int_param = [](als::state_machine*, uint32_t, int32_t fallback) { return fallback; };
  s.float_param = [](als::state_machine*, uint32_t, float fallback) { return fallback; };
  s.find_animation = [](uint32_t key) { return nalFindAnim({nullptr, key}); };
  return s;
}();

}  // namespace

constinit service_table<meta_anim_services> meta_anim{defaults};

// The game finds animations in the current resource context, as the library does.
const service_default_declared meta_anim_find_declared{meta_anim, "find_animation", "the library's own look-up"};
