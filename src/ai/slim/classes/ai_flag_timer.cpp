#include "ai/slim/classes/ai_flag_timer.h"

#include "ai/core/ai_core.h"
#include "ai/core/ai_flag_set.h"
#include "ai/modules/ai_basic_inode.h"
#include "ai/slim/ai_flag_dictionary.h"

namespace {

// A name the dictionary lacks has no flag: it reads as clear and is never
// written.
void set_timer_flag(ai_core* owner, uint32_t name, bool on) {
  const int32_t index = ai_flag_dictionary::instance()->find(name);
  ai_flag_set* flags = ai_core_basic_flags(owner);
  if (index >= 0 && flags != nullptr) flags->set(index, on);
}

float start_value(const slim::float_option_var& duration, ai_basic_inode* basic) {
  return duration.get_from_node(basic);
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
  ai_basic_inode* basic = ai_get_basic_inode(owner);
  if (basic == nullptr) return;
  value = start_value(duration, basic);
  if (value < 0.0f) {
    value = 0.0f;
    counts_up = 1;
  }
  set_timer_flag(owner, name, true);
  if (mirror != 0) basic->set_float_param(mirror, value);
}

void ai_flag_timer::restart() {
  ai_basic_inode* basic = ai_get_basic_inode(owner);
  if (basic == nullptr) return;
  value = start_value(duration, basic);
  if (value < 0.0f) value = 0.0f;
  if (mirror != 0) basic->set_float_param(mirror, value);
}

void ai_flag_timer::stop() {
  value = 0.0f;
  if (ai_basic_inode* basic = ai_get_basic_inode(owner)) {
    set_timer_flag(owner, name, false);
    if (mirror != 0) basic->set_float_param(mirror, value);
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
  if (owner != nullptr && mirror != 0) {
    if (ai_basic_inode* basic = ai_get_basic_inode(owner)) basic->set_float_param(mirror, value);
  }
}
