#include "anim/controller/controller_anim_source.h"

#include "entity/actor/actor.h"
#include "entity/events/event.h"

bool anim_signal_channel_valid(const anim_signal_channel& channel) {
  if (channel.record_count != 0 && channel.records == nullptr) return false;
  for (uint32_t i = 0; i < channel.record_count; ++i)
    if (channel.records[i].name_index >= channel.name_count) return false;
  return true;
}

namespace {
constexpr controller_anim_services defaults = [] {
  controller_anim_services s = answering_nothing<controller_anim_services>();
  s.owner_als = [](actor* owner) { return owner ? owner->get_als() : nullptr; };
  s.raise_event = [](actor* owner, anim_event* e) {
    if (owner) owner->raise_event_object(e);
  };
  return s;
}();
}  // namespace

constinit service_table<controller_anim_services> controller_anim{defaults};
