#pragma once
// What the keyboard device asks of the hero's player interface.
//
// TODO(hero): the answer of the hero's player interface through its
// held-entity query (likely get_held_prop, reached through
// game_context().hero()); not asked yet, so nothing counts as held.

// The hero's player interface reports a non-zero held-entity handle.
bool hero_holds_entity();
