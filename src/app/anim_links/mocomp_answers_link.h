#pragma once
// What the motion compensators ask of the hero's player interface and of the
// AI about the entity they move: the crawl's no-local-collision flag and
// crawl point, the swing line's anchor, the pending target a synchronised
// pair may form with, the partner of a carry link, and the pole the pole
// attachment puts the hand on. The compensators sit in the animation area,
// below the player interface's hero class and the AI that keep these.

void install_mocomp_answers();
void remove_mocomp_answers();
