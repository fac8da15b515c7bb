/*
 * Builds colour sequences and tears them down again. A record takes over the keys handed to it,
 * and releasing a set reaches down through player, record, keys and value arrays. Records and
 * players come from new and go by delete, while lists, keys and values pair malloc with free;
 * mixing the two is undefined.
 */
#include "ui/colour_sequences.h"

#include <cstdlib>
#include <cstring>

#include "core/debug/debug.h"

colour_sequence_key* colour_sequence_key_create(std::initializer_list<float> values) {
  auto* key = static_cast<colour_sequence_key*>(std::malloc(sizeof(colour_sequence_key)));
  if (key == nullptr) return nullptr;
  key->value_count = static_cast<uint32_t>(values.size());
  // Room for one float is asked for even without values, since malloc may return null for zero
  // bytes.
  key->values = static_cast<float*>(std::malloc(sizeof(float) * (values.size() > 0 ? values.size() : 1)));
  if (key->values != nullptr && values.size() > 0) std::memcpy(key->values, values.begin(), sizeof(float) * values.size());
  return key;
}

colour_sequence* colour_sequence_create(int32_t id, std::initializer_list<colour_sequence_key*> keys) {
  size_t given = 0;
  for (colour_sequence_key* k : keys)
    if (k != nullptr) ++given;
  if (given != keys.size()) debug_printf("colour_sequence_create: sequence %d was given a null key\n", id);
  auto* sequence = new colour_sequence{id, nullptr};
  if (given == 0) {
    colour_sequence_release(sequence);
    delete sequence;
    return nullptr;
  }
  // One slot more than the keys counted holds the closing null: {null, k, null} counts 1 and takes
  // 2 slots.
  sequence->keys = static_cast<colour_sequence_key**>(std::malloc(sizeof(colour_sequence_key*) * (given + 1)));
  if (sequence->keys == nullptr) {
    debug_printf("colour_sequence_create: no room for the keys of sequence %d\n", id);
    delete sequence;
    return nullptr;
  }
  size_t i = 0;
  for (colour_sequence_key* k : keys)
    if (k != nullptr) sequence->keys[i++] = k;
  sequence->keys[i] = nullptr;
  return sequence;
}

void colour_sequence_release(colour_sequence* sequence) {
  if (sequence == nullptr || sequence->keys == nullptr) return;
  for (colour_sequence_key** k = sequence->keys; *k != nullptr; ++k) {
    std::free((*k)->values);
    std::free(*k);
  }
  std::free(sequence->keys);
  // With the list cleared, a second release returns at the top instead of freeing twice.
  sequence->keys = nullptr;
}

void colour_sequence_set_release(colour_sequence_player*** owner) {
  if (owner == nullptr || *owner == nullptr) return;
  for (colour_sequence_player** p = *owner; *p != nullptr; ++p) {
    if ((*p)->sequence != nullptr) {
      colour_sequence_release((*p)->sequence);
      delete (*p)->sequence;
    }
    delete *p;
  }
  std::free(*owner);
  *owner = nullptr;
}
