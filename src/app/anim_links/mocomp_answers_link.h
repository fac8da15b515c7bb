#pragma once
// What the motion compensators ask of the entity interfaces about the entity
// they move (mocomp_interfaces, installed whole: the physical and towing
// interfaces' answers with the standing interface's and the player
// interface's crawl flag and crawl point) and of the hero (mocomp_controllers:
// the swing line's anchor, the pending target a synchronised pair may form
// with, and the pole the pole attachment puts the hand on). The compensators
// sit in the animation area, below the interfaces and the hero.

void install_mocomp_answers();
void remove_mocomp_answers();
