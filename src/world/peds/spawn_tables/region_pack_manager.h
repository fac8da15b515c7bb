#pragma once
// The region pack manager: streams the packs that spawn items need (their
// script packs and flag packs) and the extra packs of the neighbourhood.
// The region spawn manager makes it and reaches it through a process-wide
// pointer; callers do nothing while it is null.
//
// TODO(world): the pack requests, the pack-list load pass and the extra
// pack records; until they are built its frame has nothing to stream.

#include <cstdint>

struct quest_giver_record;

class region_pack_manager {
 public:
  region_pack_manager();
  ~region_pack_manager();

  // One step of its pack state machine per frame.
  void frame_advance(float dt);

  // The spawn table selection's calls as the neighbourhood changes: every
  // record retired (with characters, the character slot given up too), and
  // the pack lists and slot layout chosen again. TODO(world): the records
  // and pack lists; until they exist each call is recorded.
  void retire_all(bool characters);
  void update_pack_selection();

  // ---- the character slot's quest giver ----
  // Refused while the lock is set; granted at once for the giver current or
  // requested; refused while a swap is pending; else the giver becomes the
  // requested one and a swap is asked for unless a summon pack is current.
  // TODO(world): the swap itself (state 6) that brings the pack in.
  bool request_quest_giver_pack(quest_giver_record* g);
  quest_giver_record* giver_current = nullptr;
  quest_giver_record* giver_requested = nullptr;
  const void* summon_current = nullptr;  // TODO(world): the summon pack's descriptor
  uint8_t swap_request = 0;
  uint8_t giver_lock = 0;
};

extern region_pack_manager* g_region_pack_manager;
