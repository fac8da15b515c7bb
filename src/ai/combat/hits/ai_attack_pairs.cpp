#include "ai/combat/hits/ai_attack_pairs.h"

#include <atomic>
#include <vector>

#include "ai/framework/actor_core/ai_core.h"
#include "core/locks/recursive_lock.h"
#include "win32/windows.h"

namespace {

struct attack_pair {
  ai_core* attacker;
  ai_core* victim;
  uint32_t count;  // acquisitions not yet released
};

// The table's own lock guards the list only; the victim's machine lock is
// entered after leaving it, so a wait for a victim never holds the table.
recursive_lock table_lock{};
std::atomic<uint32_t> retries{0};
std::vector<attack_pair>& pairs() {
  static std::vector<attack_pair> list;
  return list;
}

attack_pair* find(ai_core* attacker, ai_core* victim) {
  for (attack_pair& p : pairs())
    if (p.attacker == attacker && p.victim == victim) return &p;
  return nullptr;
}

// The status of a new pair; acquired when nothing stands in its way.
int32_t status_of_new_pair(ai_core* attacker, ai_core* victim) {
  for (const attack_pair& p : pairs()) {
    if (p.victim == attacker) return p.attacker == victim ? ai_attack_pair_status::attacked_by_victim
                                                          : ai_attack_pair_status::attacker_attacked;
  }
  for (const attack_pair& p : pairs())
    if (p.attacker == attacker) return ai_attack_pair_status::attacker_busy;
  for (const attack_pair& p : pairs())
    if (p.attacker == victim) return ai_attack_pair_status::victim_attacking;
  for (const attack_pair& p : pairs())
    if (p.victim == victim) return ai_attack_pair_status::victim_taken;
  return ai_attack_pair_status::acquired;
}

}  // namespace

bool ai_attack_pair_acquire(ai_core* attacker, ai_core* victim, int32_t* status) {
  int32_t result = ai_attack_pair_status::attacker_busy;
  if (attacker != nullptr && victim != nullptr) {
    recursive_lock_guard guard(&table_lock);
    if (attack_pair* p = find(attacker, victim)) {
      ++p->count;
      result = ai_attack_pair_status::acquired;
    } else {
      result = status_of_new_pair(attacker, victim);
      if (result == ai_attack_pair_status::acquired) pairs().push_back({attacker, victim, 1});
    }
  }
  if (status != nullptr) *status = result;
  if (result != ai_attack_pair_status::acquired) return false;
  // Waits only for the victim's own frame: a victim that attacks anyone
  // meanwhile is refused its pair (it is attacked), so no wait closes a ring.
  if (victim->machine_lock != nullptr) recursive_lock_enter(victim->machine_lock);
  return true;
}

void ai_attack_pair_release(ai_core* attacker, ai_core* victim) {
  if (attacker == nullptr || victim == nullptr) return;
  bool held = false;
  {
    recursive_lock_guard guard(&table_lock);
    std::vector<attack_pair>& list = pairs();
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].attacker != attacker || list[i].victim != victim) continue;
      held = true;
      if (--list[i].count == 0) list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
      break;
    }
  }
  if (held && victim->machine_lock != nullptr) recursive_lock_release(victim->machine_lock);
}

bool ai_attack_pair_acquire_retry(ai_core* attacker, ai_core* victim, int attempts, int32_t* status) {
  int32_t s = ai_attack_pair_status::attacker_busy;
  bool acquired = false;
  for (int i = 0; i < attempts; ++i) {
    if (i > 0) {
      retries.fetch_add(1, std::memory_order_relaxed);
      Sleep(0);
      Sleep(0);
    }
    acquired = ai_attack_pair_acquire(attacker, victim, &s);
    if (acquired || s == ai_attack_pair_status::attacker_attacked ||
        s == ai_attack_pair_status::attacked_by_victim)
      break;
  }
  if (status != nullptr) *status = s;
  return acquired;
}

uint32_t ai_attack_pair_retry_count() { return retries.load(std::memory_order_relaxed); }

uint32_t ai_attack_pair_count() {
  recursive_lock_guard guard(&table_lock);
  return static_cast<uint32_t>(pairs().size());
}
