#include "ai/slim/classes/ai_flag_timer.h"

#include "ai/framework/actor_core/ai_core.h"
#include "ai/framework/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"

namespace {

// A name the dictionary lacks has no flag: it reads as clear and is never
// written.
void set_timer_flag(ai_flag_set* flags, uint32_t name, bool on) {
  const int32_t index = ai_flag_dictionary::instance()->find(name);
  if (index >= 0) flags->set(index, on);
}

void write_mirror(ai_core* owner, uint32_t mirror, float value) {
  if (mirror == 0) return;
  if (ai_basic_inode* basic = ai_get_basic_inode(owner)) basic->set_float_param(mirror, value);
}

}  // namespace

void ai_flag_timer::start(uint32_t timer_name, const slim::float_option_var& timer_duration, uint32_t mirror_variable,
                          ai_core* timer_owner) {
  name = timer_name;
  duration = timer_duration;
  duration_constant = timer_duration.value;
  mirror = mirror_variable;
  owner = timer_owner;
  active = 1;
  counts_up = 0;
  value = 0.0f;
  // The owner's behaviour module (kind 36) holds the flag; its variables
  // the named duration and the mirror.
  ai_flag_set* flags = ai_core_basic_flags(owner);
  if (flags == nullptr) return;
  value = duration.get_from_node(ai_get_basic_inode(owner));
  if (value < 0.0f) {
    value = 0.0f;
    counts_up = 1;
  }
  set_timer_flag(flags, name, true);
  write_mirror(owner, mirror, value);
}

void ai_flag_timer::restart() {
  if (ai_core_basic_flags(owner) == nullptr) return;
  value = duration.get_from_node(ai_get_basic_inode(owner));
  if (value < 0.0f) value = 0.0f;
  write_mirror(owner, mirror, value);
}

void ai_flag_timer::stop() {
  // An ended timer reads 0.0 in its mirror, not the value it stopped at.
  value = 0.0f;
  if (ai_flag_set* flags = ai_core_basic_flags(owner)) {
    set_timer_flag(flags, name, false);
    write_mirror(owner, mirror, value);
  }
  owner = nullptr;
  counts_up = 0;
  duration_constant = -1.0f;
  duration = slim::float_option_var(-1.0f);
  mirror = 0;
  active = 0;
}

void ai_flag_timer::step(float dt) {
  if (!active) return;
  if (counts_up) {
    value += dt;
  } else {
    value -= dt;
    if (value < 0.0f) {
      stop();
      return;
    }
  }
  if (owner != nullptr) write_mirror(owner, mirror, value);
}
