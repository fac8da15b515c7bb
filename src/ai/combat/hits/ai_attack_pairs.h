#pragma once
// The attacker/victim pair table: a hit on a victim with an AI is applied
// while the attacker holds the pair, so two attackers never hurt one victim
// at once and two fighters that attack each other do not wait on each other.
//
// Acquiring a pair records it in the process-wide table (under the table's
// own lock) and then enters the victim core's machine lock; releasing undoes
// both. The same attacker taking the same victim again (the victim's dodge
// asked from inside the hit) counts a re-entry and succeeds; the pair goes
// when every acquisition is released. A refused acquisition never waits.
// A victim may take the pair with itself (an attack from something without
// AI): it is granted while the victim is in no pair with another actor.
// Locks, in this order: the combat lock, the pair table, the damage lock.

#include <cstdint>

struct ai_core;

namespace ai_attack_pair_status {
inline constexpr int32_t attacker_busy = 0;        // the attacker attacks another victim
inline constexpr int32_t acquired = 1;
inline constexpr int32_t attacker_attacked = 2;    // another entity attacks the attacker
inline constexpr int32_t attacked_by_victim = 3;   // the victim attacks the attacker
inline constexpr int32_t victim_attacking = 4;     // the victim attacks someone else
inline constexpr int32_t victim_taken = 5;         // someone else attacks the victim
}  // namespace ai_attack_pair_status

// One attempt; true (status 1) when the pair is held. status may be null.
bool ai_attack_pair_acquire(ai_core* attacker, ai_core* victim, int32_t* status);
// Gives back one acquisition of the pair.
void ai_attack_pair_release(ai_core* attacker, ai_core* victim);
// Up to `attempts` tries with two zero-length sleeps between tries; stops
// early when the attacker is itself attacked (status 2 or 3). The last
// status is written when status is given.
bool ai_attack_pair_acquire_retry(ai_core* attacker, ai_core* victim, int attempts, int32_t* status);

// The tries after the first that ai_attack_pair_acquire_retry has made
// since start, over all fighters (the figure a crowded fight is judged by).
uint32_t ai_attack_pair_retry_count();

// Pairs held now (tests, shut-down checks).
uint32_t ai_attack_pair_count();
