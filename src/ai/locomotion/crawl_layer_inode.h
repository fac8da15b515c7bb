#pragma once
// The locomotion layer that carries an actor over walls and ceilings. What
// the crawling states need of it today: the surface it would turn onto at a
// corner (its transition line and three transition flags), found by its
// inner-corner and outer-corner probes.
//
// TODO(ai): the layer itself (surface attach and release, its movement
// along the surface, the neighbour checks, its loading) and the probes'
// search; until then each probe finds nothing.

#include <cstdint>

#include "ai/locomotion/loco_inode.h"
#include "physics/collision/line_info.h"

class crawl_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(crawl_layer_inode, "crawl_layer_inode", loco_inode)

 public:
  crawl_layer_inode()
      : transition_line(), transition_flag_1(0), transition_flag_2(0), transition_flag_3(0), pad_crawl_(0) {}
  explicit crawl_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // Whether a new surface lies round an inner (concave) corner or over an
  // outer (convex) edge ahead; on true the layer holds that surface's probe
  // line in transition_line and the three transition flags. The three
  // option bytes are the probe's own settings.
  virtual bool inner_corner_probe(uint8_t a, uint8_t b, uint8_t c) { return false; }
  virtual bool outer_corner_probe(uint8_t a, uint8_t b, uint8_t c) { return false; }

  line_info transition_line;
  uint8_t transition_flag_1;
  uint8_t transition_flag_2;
  uint8_t transition_flag_3;
  uint8_t pad_crawl_;
};

// The actor's crawl layer (module kind 19), or null.
crawl_layer_inode* find_crawl_layer(ai_core* core);

// Binds the class to the class registry (with the AI's state classes).
void bind_crawl_layer_inode_mash_class();
