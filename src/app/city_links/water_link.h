#pragma once
// The water events: the water boxes' triggers get their callbacks, and the
// callbacks reach the actors' AI water lists.

void install_water_services();
void remove_water_services();
