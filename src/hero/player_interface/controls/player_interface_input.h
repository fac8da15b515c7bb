#pragma once
// What the keyboard device asks of the hero's player interface.
//
// TODO(hero): the hero's player interface answers through its held-entity
// query. Until it exists there is no hero and nothing is held.

// The hero's player interface reports a non-zero held-entity handle.
bool hero_holds_entity();
