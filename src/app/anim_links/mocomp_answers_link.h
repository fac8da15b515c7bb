#pragma once
// What the motion compensators ask of the entity interfaces about the entity
// they move (in als_owner, which the logic system's game answers install
// whole: the physical and towing interfaces' answers with the standing
// interface's and the player interface's crawl flag and crawl point) and of
// the hero (in the same table: the swing line's anchor, the pending target a
// synchronised pair may form with, the pole the pole attachment puts the
// hand on, his upgrades, his computed values and his wall-sprint module).
// The compensators sit in the animation area, below the interfaces and the
// hero.

struct als_owner_services;
void mocomp_interface_answers(als_owner_services& m);
void mocomp_hero_answers(als_owner_services& h);
