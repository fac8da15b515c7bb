#pragma once
// The expressions the animation logic system picks play on the owner's
// morph interface; an owner without one plays none.

void install_als_expression_services();
void remove_als_expression_services();
