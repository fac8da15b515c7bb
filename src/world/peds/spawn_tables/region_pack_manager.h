#pragma once
// The region pack manager: streams the packs that spawn items need (their
// script packs and flag packs) and the extra packs of the neighbourhood.
// The region spawn manager makes it and reaches it through a process-wide
// pointer; callers do nothing while it is null.
//
// TODO(world): the pack requests, the pack-list load pass and the extra
// pack records; until they are built its frame has nothing to stream.

class region_pack_manager {
 public:
  region_pack_manager();
  ~region_pack_manager();

  // One step of its pack state machine per frame.
  void frame_advance(float dt);
};

extern region_pack_manager* g_region_pack_manager;
