#include "audio/sound_banks.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_resources.h"
#include "common/game_clock.h"
#include "core/debug/debug.h"
#include "core/strings/string_hash.h"
#include "core/time/busy_timers.h"
#include "core/time/hires_timer.h"
#include "wwise/wwise.h"

namespace {

recursive_lock g_bank_lock{};
// In request order; a name may have two records (a load queued behind an
// unload in flight), lookups take the first.
std::vector<sound_bank_request>* g_requests = nullptr;
bool g_ready = true;
int32_t g_current_act = -1;

std::vector<sound_bank_request>& requests() {
  if (g_requests == nullptr) g_requests = new std::vector<sound_bank_request>;
  return *g_requests;
}

sound_bank_request* find_request(uint32_t name) {
  for (sound_bank_request& r : requests())
    if (r.name == name) return &r;
  return nullptr;
}

void remove_request(uint32_t name) {
  std::vector<sound_bank_request>& list = requests();
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) {
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      return;
    }
}

// The record queued behind the name's first one: an unload asked while its
// load was in flight, or a load asked while its unload was; null when none.
sound_bank_request* queued_behind(const sound_bank_request* first) {
  std::vector<sound_bank_request>& list = requests();
  for (size_t i = static_cast<size_t>(first - list.data()) + 1; i < list.size(); ++i)
    if (list[i].name == first->name) return &list[i];
  return nullptr;
}

void erase_record(const sound_bank_request* r) {
  std::vector<sound_bank_request>& list = requests();
  list.erase(list.begin() + (r - list.data()));
}

sound_bank_request* first_in_state(uint32_t state) {
  for (sound_bank_request& r : requests())
    if (r.state == state) return &r;
  return nullptr;
}

// Told by the kit's completions, so the start-up wait sleeps while the kit
// works instead of spinning (each pass runs the renderer's idle step).
// Never destroyed: the kit's thread may still complete while the process
// ends.
struct completion_signal {
  std::mutex mutex;
  std::condition_variable changed;
  uint64_t count = 0;
};
completion_signal& completions() {
  static completion_signal* signal = new completion_signal;
  return *signal;
}

void note_completion() {
  completion_signal& c = completions();
  {
    std::lock_guard<std::mutex> guard(c.mutex);
    ++c.count;
  }
  c.changed.notify_all();
}

uint32_t cookie_name(void* cookie) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(cookie)); }
void* name_cookie(uint32_t name) { return reinterpret_cast<void*>(static_cast<uintptr_t>(name)); }

// The kit's bank thread.
void on_loaded(AkBankID, AKRESULT result, AkMemPoolId, void* cookie) {
  recursive_lock_guard guard(&g_bank_lock);
  // The busy timer's bank channel: a load has finished.
  g_busy_timers().clear(2);
  std::vector<sound_bank_request>& list = requests();
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].name != cookie_name(cookie) || list[i].state != sound_bank_loading) continue;
    // An unload asked during the load waited for it: the bank is here now
    // and its unload is next, so the record says so and the one queued
    // behind it goes. A failed load leaves nothing to unload.
    const sound_bank_request* unload = queued_behind(&list[i]);
    if (unload != nullptr && unload->state != sound_bank_unload_queued) unload = nullptr;
    if (result == AK_Success) {
      list[i].state = unload != nullptr ? sound_bank_unload_queued : sound_bank_loaded;
      if (unload != nullptr) erase_record(unload);
    } else {
      if (unload != nullptr) erase_record(unload);
      list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
    }
    break;
  }
  g_ready = true;
  note_completion();
}

void on_unloaded(AkBankID, AKRESULT result, AkMemPoolId, void* cookie) {
  recursive_lock_guard guard(&g_bank_lock);
  // A failed unload keeps its record unloading: the bank may still be there.
  if (result == AK_Success) {
    std::vector<sound_bank_request>& list = requests();
    for (size_t i = 0; i < list.size(); ++i)
      if (list[i].name == cookie_name(cookie) && list[i].state == sound_bank_unloading) {
        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
  }
  g_ready = true;
  note_completion();
}

const sound_map* g_test_map = nullptr;

const sound_map* standard_map() {
  return g_test_map != nullptr ? g_test_map : sound_map_find(compute_string_hash("standard"));
}

const sound_map_group* find_group(const char* group) {
  const sound_map* map = standard_map();
  if (map == nullptr || group == nullptr) return nullptr;
  for (uint32_t i = 0; i < map->groups.count; ++i) {
    const sound_map_group* g = map->groups.data[i];
    if (g != nullptr && g->group_name.c_str() != nullptr && std::strcmp(g->group_name.c_str(), group) == 0)
      return g;
  }
  return nullptr;
}

uint32_t bank_hash(const mString* name) {
  return name != nullptr && name->c_str() != nullptr ? compute_string_hash(name->c_str()) : 0;
}

}  // namespace

void (*sound_bank_idle_step)() = nullptr;

void sound_map_set_for_test(const sound_map* map) { g_test_map = map; }

recursive_lock& sound_bank_lock() { return g_bank_lock; }

void sound_bank_request_load(uint32_t bank_name) {
  recursive_lock_guard sound(&sound_lock());
  bool appended = false;
  {
    recursive_lock_guard bank(&g_bank_lock);
    sound_bank_request* r = find_request(bank_name);
    const uint32_t state = r != nullptr ? r->state : sound_bank_none;
    sound_bank_request* behind = r != nullptr ? queued_behind(r) : nullptr;
    if (state == sound_bank_none || (state == sound_bank_unloading && behind == nullptr)) {
      requests().push_back({bank_name, bank_name, sound_bank_load_queued});
      appended = true;
    } else if (state == sound_bank_unload_queued) {
      // The unload never started: the bank is still there.
      r->state = sound_bank_loaded;
    } else if (state == sound_bank_loading && behind != nullptr) {
      // The unload asked during the load is taken back before it started.
      erase_record(behind);
    }
  }
  if (appended) sound_bank_process_queue();
}

void sound_bank_request_unload(uint32_t bank_name) {
  recursive_lock_guard sound(&sound_lock());
  bool queued = false;
  {
    recursive_lock_guard bank(&g_bank_lock);
    sound_bank_request* r = find_request(bank_name);
    const uint32_t state = r != nullptr ? r->state : sound_bank_none;
    sound_bank_request* behind = r != nullptr ? queued_behind(r) : nullptr;
    if (state == sound_bank_load_queued) {
      // The load never started: nothing to undo.
      remove_request(bank_name);
    } else if (state == sound_bank_loading) {
      // The kit cannot take a load back: the unload waits behind it (once).
      if (behind == nullptr) {
        requests().push_back({bank_name, bank_name, sound_bank_unload_queued});
        queued = true;
      }
    } else if (state == sound_bank_unloading && behind != nullptr) {
      // The load asked during the unload never started.
      erase_record(behind);
    } else if (state == sound_bank_loaded) {
      r->state = sound_bank_unload_queued;
      queued = true;
    }
  }
  if (queued) sound_bank_process_queue();
}

bool sound_bank_is_loaded(uint32_t bank_name) {
  recursive_lock_guard sound(&sound_lock());
  recursive_lock_guard bank(&g_bank_lock);
  const sound_bank_request* r = find_request(bank_name);
  return r != nullptr && r->state == sound_bank_loaded;
}

bool sound_bank_loader_is_idle() {
  recursive_lock_guard bank(&g_bank_lock);
  return g_ready && first_in_state(sound_bank_load_queued) == nullptr;
}

uint32_t sound_bank_request_state(uint32_t bank_name) {
  recursive_lock_guard bank(&g_bank_lock);
  const sound_bank_request* r = find_request(bank_name);
  return r != nullptr ? r->state : sound_bank_none;
}

void sound_bank_process_queue() {
  recursive_lock_guard bank(&g_bank_lock);
  if (!g_ready) return;
  if (sound_bank_request* r = first_in_state(sound_bank_unload_queued)) {
    g_ready = false;
    const uint32_t name = r->name;
    if (AK::SoundEngine::UnloadBank(r->id, on_unloaded, name_cookie(name)) == AK_Success) {
      r->state = sound_bank_unloading;
    } else {
      g_ready = true;
      erase_record(r);
    }
    return;
  }
  if (sound_bank_request* r = first_in_state(sound_bank_load_queued)) {
    g_ready = false;
    const uint32_t name = r->name;
    if (AK::SoundEngine::LoadBank(r->id, on_loaded, name_cookie(name), AK_DEFAULT_POOL_ID) == AK_Success) {
      r->state = sound_bank_loading;
    } else {
      g_ready = true;
      erase_record(r);
      g_busy_timers().clear(2);
    }
  }
}

void sound_load_bank_group(const char* group) {
  const sound_map_group* g = find_group(group);
  if (g == nullptr) {
    // Without the map no group ever loads, and with it every ambience
    // and act sound: say so rather than play on in silence.
    if (standard_map() == nullptr)
      debug_printf("sound_load_bank_group: no \"standard\" sound map is loaded; the banks of %s stay unloaded\n",
                   group != nullptr ? group : "(null)");
    return;
  }
  for (uint32_t i = 0; i < g->bank_names.size(); ++i) {
    const uint32_t hash = bank_hash(g->bank_names[i]);
    if (hash != 0 && !sound_bank_is_loaded(hash)) sound_bank_request_load(hash);
  }
}

void sound_unload_bank_group(const char* group) {
  const sound_map_group* g = find_group(group);
  if (g == nullptr) return;
  for (uint32_t i = 0; i < g->bank_names.size(); ++i) {
    const uint32_t hash = bank_hash(g->bank_names[i]);
    if (hash != 0) sound_bank_request_unload(hash);
  }
}

bool sound_bank_group_is_loaded(const char* group) {
  const sound_map_group* g = find_group(group);
  if (g == nullptr) return true;
  for (uint32_t i = 0; i < g->bank_names.size(); ++i)
    if (!sound_bank_is_loaded(bank_hash(g->bank_names[i]))) return false;
  return true;
}

void sound_set_act(int32_t act) {
  if (act == g_current_act) return;
  char old_group[16];
  char new_group[16];
  std::snprintf(old_group, sizeof old_group, "act%d", g_current_act + 1);
  std::snprintf(new_group, sizeof new_group, "act%d", act + 1);
  sound_set_state(compute_string_hash("act"), compute_string_hash(new_group));
  if (g_current_act != -1) sound_unload_bank_group(old_group);
  sound_load_bank_group(new_group);
  g_current_act = act;
}

int32_t sound_current_act() { return g_current_act; }

namespace {
// The seconds the wait's deadline is measured in. A headless run steps the
// game clock only between frames, so during this wait it stands still; a
// time-out must still mean real seconds there, as the game clock's timed
// sleeps do with real sleeps on. Otherwise it is the timer (real, or driven
// by a test).
double wait_seconds(const hires_timer& timer) {
  if (platform::game_clock_is_driven() && platform::game_clock_real_sleeps()) {
    using steady = std::chrono::steady_clock;
    return std::chrono::duration<double>(steady::now().time_since_epoch()).count();
  }
  return timer.elapsed_seconds();
}
}  // namespace

bool sound_load_common_banks_and_wait(const hires_timer& timer, float seconds) {
  const double start = wait_seconds(timer);
  // Under a clock a test drives by hand, its idle step moves the time and
  // the kit's answers; only a clock that runs by itself is worth sleeping on.
  const bool sleep_for_the_kit = !platform::game_clock_is_driven() || platform::game_clock_real_sleeps();
  sound_load_bank_group("common");
  for (;;) {
    if (sound_bank_group_is_loaded("common")) return true;
    const double left = seconds - (wait_seconds(timer) - start);
    if (left < 0.0) break;
    completion_signal& c = completions();
    uint64_t seen;
    {
      std::lock_guard<std::mutex> guard(c.mutex);
      seen = c.count;
    }
    sound_bank_process_queue();
    if (sound_bank_idle_step != nullptr) sound_bank_idle_step();
    // Every bank of the group answered and one of them failed: nothing more
    // will come, so waiting out the deadline would only spin.
    if (sound_bank_loader_is_idle() && !sound_bank_group_is_loaded("common")) {
      debug_printf("sound_load_common_banks_and_wait: a common bank failed to load; the game goes on without it\n");
      return false;
    }
    bool in_flight;
    {
      recursive_lock_guard bank(&g_bank_lock);
      in_flight = !g_ready;
    }
    if (sleep_for_the_kit && in_flight) {
      // One pass per kit completion: sleep until it comes (or the time is
      // up), so the passes made do not depend on how fast the kit is.
      std::unique_lock<std::mutex> lock(c.mutex);
      c.changed.wait_for(lock, std::chrono::duration<double>(left + 0.001), [&] { return c.count != seen; });
    }
  }
  debug_printf("sound_load_common_banks_and_wait: the common banks did not load in %g seconds; the game goes on "
               "without them\n",
               static_cast<double>(seconds));
  return false;
}

std::vector<sound_bank_request> sound_bank_requests() {
  recursive_lock_guard bank(&g_bank_lock);
  return requests();
}

void sound_banks_reset() {
  recursive_lock_guard sound(&sound_lock());
  recursive_lock_guard bank(&g_bank_lock);
  requests().clear();
  g_ready = true;
  g_current_act = -1;
}
