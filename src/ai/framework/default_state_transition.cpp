/*
 * Supplies the base condition, which holds a transition back until overridden.
 */
#include "ai/framework/default_state_transition.h"

bool default_state_transition::condition(enhanced_state*, float) { return false; }
