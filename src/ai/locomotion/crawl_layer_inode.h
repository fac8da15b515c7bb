#pragma once
// The locomotion layer that carries an actor over floors, walls and
// ceilings. What the crawling states need of it today: the corner tests that
// find the surface the actor turns onto round an inner corner or over an
// outer edge, leaving that surface in the transition line, the transition's
// flags on the layer and its parameters in the actor's animation logic.
//
// TODO(ai): the layer itself (surface attach and release, its frame advance
// and gravity decision, the destination surface and its goto radius, its
// loading).

#include <cstdint>

#include "ai/locomotion/loco_inode.h"
#include "core/base/service_table.h"
#include "physics/collision/line_info.h"

class crawl_layer_inode : public loco_inode {
  MASH_CLASS_GLUE(crawl_layer_inode, "crawl_layer_inode", loco_inode)

 public:
  crawl_layer_inode()
      : transition_line(), transition_flag_1(0), transition_flag_2(0), transition_flag_3(0), upright_landing(0) {}
  explicit crawl_layer_inode(mash_in_place_t t) : loco_inode(t) {}

  // The corner tests: whether the surface turns up in front of the actor
  // (inner corner) or drops away ahead of it (outer edge), and if so the
  // transition onto the new surface is prepared. On true the transition line
  // holds the attach point and normal, the flags are set and the actor's
  // animation logic has the transition's parameters. On false the line's
  // results are cleared and nothing else changes, except that with clip a
  // blocked actor may have been pushed back out of the surface it met.
  // tight starts in the tight variant (shorter reach); forced skips the
  // inner test's demand that the actor be moving; long_reach makes the
  // outer test look much farther ahead.
  virtual bool try_internal_corner(bool clip, bool tight, bool forced);
  virtual bool try_external_corner(bool clip, bool tight, bool long_reach);
  // A crawler leaves the floor for walls and ceilings.
  bool keeps_to_ground() const override { return false; }

  // The tunables, read from the layer's parameters at the moment of use.
  bool allow_crawling() const;
  float character_height() const;
  float int_crawl_lookahead() const;
  float int_crawl_finish() const;
  float int_tightcrawl_lookahead() const;
  float int_tightcrawl_finish() const;
  float ext_crawl_lookahead() const;
  float ext_crawl_finish() const;
  float ext_tightcrawl_lookahead() const;
  float ext_tightcrawl_finish() const;
  float hop_fence_lookahead() const;
  float hop_fence_finish() const;

  // The corner probe: cleared by every corner test; after a success its hit
  // is the attach point and normal of the transition.
  line_info transition_line;
  // The transition crosses an outer edge (1) or an inner corner (0).
  uint8_t transition_flag_1;
  // The transition carries on over a thin top onto its far face, which the
  // transition line then holds.
  uint8_t transition_flag_2;
  // The last corner test started a transition: set on its success, cleared
  // when a test starts (and by the hero when he attaches to a surface).
  uint8_t transition_flag_3;
  // The test has already stood the actor upright on a floor.
  uint8_t upright_landing;
};
static_assert(sizeof(crawl_layer_inode) == 272);
static_assert(offsetof(crawl_layer_inode, transition_line) == 176);
static_assert(offsetof(crawl_layer_inode, upright_landing) == 271);

// The actor's crawl layer (module kind 19), or null.
crawl_layer_inode* find_crawl_layer(ai_core* core);

// Binds the class to the class registry (with the AI's state classes).
void bind_crawl_layer_inode_mash_class();

// The line check every corner probe makes: entities other than capsules and
// the static line-segment test, nothing ignored, the line out of the queue
// afterwards. A line that misses keeps its end as its hit position.
struct crawl_corner_services {
  bool (*line_check)(line_info& line);
};
extern service_table<crawl_corner_services> crawl_corner_probes;
