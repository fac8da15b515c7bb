#include "audio/sound_banks.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "audio/game_sound.h"
#include "audio/game_sound_objects.h"
#include "audio/sound_resources.h"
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
}

const sound_map* g_test_map = nullptr;

const sound_map_group* find_group(const char* group) {
  const sound_map* map = g_test_map != nullptr ? g_test_map : sound_map_find(compute_string_hash("standard"));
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
  if (g == nullptr) return;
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

void sound_load_common_banks_and_wait(const hires_timer& timer) {
  const float deadline = timer.elapsed_seconds() + 30.0f;
  sound_load_bank_group("common");
  while (!sound_bank_group_is_loaded("common") && timer.elapsed_seconds() <= deadline) {
    sound_bank_process_queue();
    if (sound_bank_idle_step != nullptr) sound_bank_idle_step();
  }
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
