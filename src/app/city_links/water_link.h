#pragma once
// The water events: the water boxes' triggers get their callbacks (the
// callbacks reach the actors' AI water lists through interfaces_ai, which
// the AI installs).

void install_water_services();
void remove_water_services();
