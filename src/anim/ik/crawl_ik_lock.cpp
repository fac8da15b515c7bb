/*
 * Holds the crawl lock's word; taking and releasing use the spin lock.
 */
#include "anim/ik/crawl_ik_lock.h"

#include "core/locks/spin_lock.h"

uint32_t crawl_ik_lock = 0;

void spin_lock_acquire(uint32_t* word) { spin_lock_enter(word); }

void crawl_ik_unlock() { spin_lock_leave(&crawl_ik_lock); }
