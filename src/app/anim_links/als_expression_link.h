#pragma once
// The expressions the animation logic system picks play on the owner's
// morph interface; an owner without one plays none (the owner table's
// set_expression_anim, which the logic system's game answers install).

#include "resources/resource_key.h"

class actor;
void als_play_expression(actor* owner, resource_key key);
