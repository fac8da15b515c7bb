#pragma once
// What the keyboard device asks of the hero's player interface.

// The hero's player interface reports a non-zero held-entity handle (the
// prop he holds); false without a hero or his interface.
bool hero_holds_entity();
