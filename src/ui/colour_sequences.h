#pragma once
// The front end's colour sequences: a record per sequence (an id and a
// null-terminated list of keys, each key holding its own value array) and
// the set of players that play them. The HUD's static set-up makes the
// records at process start; the set is released at process exit.

#include <cstdint>
#include <initializer_list>

// A key of a sequence: its values (C runtime heap). The key itself comes
// from the C runtime heap too.
struct colour_sequence_key {
  float* values;
  uint32_t value_count;
};

struct colour_sequence {
  int32_t id;
  colour_sequence_key** keys;  // null-terminated (C runtime heap), or null
};
static_assert(sizeof(void*) != 4 || sizeof(colour_sequence) == 8);

// A player of the set: its first word is the sequence it plays.
struct colour_sequence_player {
  colour_sequence* sequence;
  uint32_t position;
  float time;
};

// A key of the given values, both from the C runtime heap (null for no
// values: a key with an empty array).
colour_sequence_key* colour_sequence_key_create(std::initializer_list<float> values);

// A record with the id keeping the keys in their order, or null (and
// nothing kept) when no key is given. Null entries are skipped, reported.
colour_sequence* colour_sequence_create(int32_t id, std::initializer_list<colour_sequence_key*> keys);

// Frees every key (its value array, then the key) and then the list; the
// record itself stays for its owner to delete. Nothing for a record without
// a list, or null.
void colour_sequence_release(colour_sequence* sequence);

// The set: *owner points to a null-terminated array (C runtime heap) of
// players. Each player's sequence is released and deleted, then the player;
// last the array is freed and *owner cleared. Nothing when *owner is null.
void colour_sequence_set_release(colour_sequence_player*** owner);
