/*
 * Folds the AI's active and light lists into one file-wide tally, a frame at a time, and prints
 * that tally as a sentence at the end. Peaks and frame counts accumulate, while the machine, state
 * and time are overwritten by each frame that finds a running machine, so the line ends with the
 * last one seen. Names are copied into the tally, so it can still be printed once the cores are
 * gone.
 */
#include "app/demo/reports/actors/ai_report.h"

#include <cstdio>
#include <cstring>

#include "ai/framework/actor_core/ai_core.h"
#include "ai/slim/runtime/controllers.h"
#include "ai/slim/runtime/slim_machine.h"

namespace {

struct ai_tally {
  unsigned frames = 0;
  unsigned most_active = 0;
  unsigned most_light = 0;
  unsigned frames_thinking = 0;
  char machine[64] = "";
  char state[64] = "";
  float time_in_state = 0.0f;
};
ai_tally tally;

void copy_name(char (&to)[64], const char* from) {
  std::snprintf(to, sizeof to, "%s", from != nullptr ? from : "");
}

}  // namespace

void ai_report_sample() {
  ++tally.frames;
  if (ai_active_list.count > tally.most_active) tally.most_active = ai_active_list.count;
  // The pooled peds run on the light list: counted apart so the guard's line keeps its meaning.
  if (ai_light_list.count > tally.most_light) tally.most_light = ai_light_list.count;
  // The first core with a controller and a machine stands for the frame, and the break keeps
  // frames_thinking at one step a frame however many cores are thinking.
  for (const ai_core_link* l = ai_active_list.head; l != nullptr; l = l->next) {
    const ai_core* core = l->core;
    const slim::slim_actor_controller* c = core != nullptr ? core->main_controller : nullptr;
    if (c == nullptr || c->machine == nullptr) continue;
    ++tally.frames_thinking;
    copy_name(tally.machine, c->machine->name.c_str());
    copy_name(tally.state, c->current_state != nullptr ? c->current_state->name.c_str() : "no state");
    tally.time_in_state = c->time_in_state;
    break;
  }
}

void ai_report_reset() { tally = ai_tally{}; }

int ai_report_line(char* out, size_t size) {
  if (out == nullptr || size == 0) return 0;
  int n = std::snprintf(out, size,
                        "AI: at most %u core%s active and %u light over %u world frames, %u frames with a behaviour "
                        "machine running",
                        tally.most_active, tally.most_active == 1 ? "" : "s", tally.most_light, tally.frames,
                        tally.frames_thinking);
  // The tail is added only when the first part fitted whole, which keeps size minus n above zero.
  if (n > 0 && static_cast<size_t>(n) < size && tally.frames_thinking != 0)
    n += std::snprintf(out + n, size - static_cast<size_t>(n), "; last: %s in \"%s\" for %.1f s", tally.machine,
                       tally.state, tally.time_in_state);
  return n < 0 ? 0 : (static_cast<size_t>(n) < size ? n : static_cast<int>(size - 1));
}
