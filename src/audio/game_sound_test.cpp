#include "audio/game_sound.h"

#include <gtest/gtest.h>

#include <cstring>

#include "core/memory/heap.h"

TEST(GameSound, TheFirstStartMakesTheAudioHeapAndTheShutDownReleasesItsMemory) {
  game_sound_init();
  memory_heap* heap = audio_heap();
  ASSERT_NE(heap, nullptr);
  EXPECT_STREQ(heap->name, "audio");
  EXPECT_EQ(heap->kind, memory_heap_kind_growing);
  EXPECT_EQ(heap->flags, 0u);
  EXPECT_EQ(heap->capacity, 0x2A00000u);
  EXPECT_EQ(heap->pools, nullptr);
  bool listed = false;
  for (memory_heap* h = memory_heap::first(); h != nullptr; h = h->next) listed |= (h == heap);
  EXPECT_TRUE(listed);
  EXPECT_NE(heap->mspace, nullptr);

  game_sound_term();
  EXPECT_EQ(heap->mspace, nullptr);

  // A second start keeps the one heap: the heap list never lets one go.
  game_sound_init();
  EXPECT_EQ(audio_heap(), heap);
  game_sound_term();
}
