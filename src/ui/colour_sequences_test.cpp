/*
 * Checks the building and release of colour sequences: key order and the closing null, skipped
 * null keys and their report, and the release of a whole set. Records built directly by a test are
 * released first and deleted after, because the key list hangs from the record.
 */
#include "ui/colour_sequences.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "fixtures/support/debug_capture.h"

TEST(ColourSequences, ARecordKeepsItsKeysInOrderBehindANull) {
  colour_sequence_key* a = colour_sequence_key_create({1.0f, 0.5f});
  colour_sequence_key* b = colour_sequence_key_create({0.25f});
  // A key without values still takes a slot in the list, unlike a null key.
  colour_sequence_key* c = colour_sequence_key_create({});
  colour_sequence* s = colour_sequence_create(7, {a, b, c});
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->id, 7);
  ASSERT_NE(s->keys, nullptr);
  EXPECT_EQ(s->keys[0], a);
  EXPECT_EQ(s->keys[1], b);
  EXPECT_EQ(s->keys[2], c);
  EXPECT_EQ(s->keys[3], nullptr);
  EXPECT_EQ(a->value_count, 2u);
  EXPECT_EQ(a->values[1], 0.5f);
  EXPECT_EQ(c->value_count, 0u);
  colour_sequence_release(s);
  EXPECT_EQ(s->keys, nullptr);
  colour_sequence_release(s);  // a record without a list releases nothing
  delete s;
}

TEST(ColourSequences, NoKeyGivesNoRecordAndNullKeysAreSkipped) {
  // An empty list has 0 keys given out of 0, so it yields null without a report; {nullptr} has 0
  // out of 1 and is reported.
  EXPECT_EQ(colour_sequence_create(5, {}), nullptr);
  {
    debug_capture capture;
    EXPECT_EQ(colour_sequence_create(5, {nullptr}), nullptr);
    EXPECT_NE(capture.count(), 0u);
  }
  colour_sequence_key* k = colour_sequence_key_create({3.0f});
  debug_capture capture;
  colour_sequence* s = colour_sequence_create(6, {nullptr, k, nullptr});
  ASSERT_NE(s, nullptr);
  EXPECT_NE(capture.count(), 0u);
  EXPECT_EQ(s->keys[0], k);
  EXPECT_EQ(s->keys[1], nullptr);
  colour_sequence_release(s);
  delete s;
}

TEST(ColourSequences, ASetReleasesEachPlayersSequenceThenThePlayersThenItsArray) {
  // Two players, one of them without a sequence, and a null owner word.
  auto** players = static_cast<colour_sequence_player**>(std::malloc(sizeof(colour_sequence_player*) * 3));
  // The allocations mirror the release: malloc for the array, new for each player and, inside
  // colour_sequence_create, for the record.
  players[0] = new colour_sequence_player{colour_sequence_create(1, {colour_sequence_key_create({1, 2, 3})}), 0, 0};
  players[1] = new colour_sequence_player{nullptr, 0, 0};
  players[2] = nullptr;
  colour_sequence_player** owner = players;
  colour_sequence_set_release(&owner);
  EXPECT_EQ(owner, nullptr);
  colour_sequence_set_release(&owner);  // nothing the second time

  auto** empty = static_cast<colour_sequence_player**>(std::malloc(sizeof(colour_sequence_player*)));
  empty[0] = nullptr;
  owner = empty;
  colour_sequence_set_release(&owner);  // an empty array is only freed
  EXPECT_EQ(owner, nullptr);
  colour_sequence_set_release(nullptr);
}
