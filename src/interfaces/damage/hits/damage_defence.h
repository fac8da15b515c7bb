#pragma once
// The dodge and block offers of the damage path (damage_interface::
// offer_dodge, offer_block) ask the AI through interfaces_ai
// (interfaces/base/interfaces_ai.h: try_dodge, try_block), whose members
// this header brings in.

#include "interfaces/base/interfaces_ai.h"
