#pragma once
// The best-entry searches over lists: of interfaces (each naming its owner
// entity, which is what gets evaluated) and of AI cores (their actors). Each
// candidate goes through the AI's target evaluation
// (ai/behaviours/target_search/target_search.h) with the region of the arguments; see
// target_list_search_args for the two ways the winner is chosen.
//
// Lower areas reach find_best_entity_in_list through player_interface_setup
// (interfaces/player/player_interface.h), whose hero answers
// (hero/player_interface/player_interface_setup.h) take it from
// target_list_search_answers.

#include <cstdint>
#include <vector>

#include "core/locks/recursive_lock.h"
#include "interfaces/manip/manip_search.h"
#include "interfaces/base/target_list_search_args.h"

class entity_base;
class generic_interface;
struct ai_core;

// The best entry, or null (an empty list, nothing scoring above 0 or, with
// the collector, nothing the collector keeps). A null searcher searches from
// the origin along +z with +y up unless the arguments override them.
generic_interface* find_best_entity_in_list(entity_base* searcher, const interface_list_view& items,
                                            const target_list_search_args& args);
inline generic_interface* find_best_entity_in_list(entity_base* searcher, generic_interface* const* items,
                                                   uint32_t count, const target_list_search_args& args) {
  return find_best_entity_in_list(searcher, interface_list_view::of(items, count), args);
}
template <class T>
generic_interface* find_best_entity_in_list(entity_base* searcher, const std::vector<T*>& items,
                                            const target_list_search_args& args) {
  return find_best_entity_in_list(searcher, interface_list_view::of(items), args);
}

// The same search over the switch registry's interfaces (or any list of
// interfaces); the answer is the chosen interface.
generic_interface* find_best_interface_in_list(entity_base* searcher, const interface_list_view& items,
                                               const target_list_search_args& args);
template <class T>
generic_interface* find_best_interface_in_list(entity_base* searcher, const std::vector<T*>& items,
                                               const target_list_search_args& args) {
  return find_best_interface_in_list(searcher, interface_list_view::of(items), args);
}

// The same search over one of the two global AI core lists (0 active,
// 1 light), evaluating each core's actor; the answer is the chosen core, or
// null (also for a list other than 0 and 1). Takes the lists' lock.
ai_core* find_best_ai_in_list(entity_base* searcher, uint32_t list, const target_list_search_args& args);

// The best-target query of the hero's lock-on and air searches: the actors
// of the active AI list, each scored by the target evaluation from the
// position along the direction (its up: the world's up made square to the
// direction); those it places in its region (and that could still win) are
// offered to the filter (may be null) with the searcher, which must have no
// effects of its own. Team 20 takes actors of
// any team, another team only its own. The answer is the chosen actor's
// core, or null. Takes the lists' lock for its walk; a caller that runs
// several queries holds it across them. The query's two further words and
// its other lists are left out: the hero's searches pass none, and the
// script functions search with target_cone_search's find_best_target.
using best_target_filter = bool (*)(entity_base* searcher, entity_base* candidate);
ai_core* find_best_target(entity_base* searcher, const target_list_search_args& args, best_target_filter filter,
                          const vector3d& position, const vector3d& direction, uint32_t team);

// One walk of the active AI list for several queries: while a scope lives
// on a thread, the first best-target or AI-list query over the active list
// takes the list's actors and their positions once and the later ones read
// that copy instead of walking the list again. The scope holds the list's
// lock for its whole life (so the list cannot change under it, and the lock
// is let go on every path out); nothing may move an actor or change the
// list on its own thread while it lives. A scope inside another uses the
// outer one's copy.
class ai_actor_snapshot_scope {
 public:
  ai_actor_snapshot_scope();
  ~ai_actor_snapshot_scope();
  ai_actor_snapshot_scope(const ai_actor_snapshot_scope&) = delete;
  ai_actor_snapshot_scope& operator=(const ai_actor_snapshot_scope&) = delete;

 private:
  recursive_lock_guard hold_;
  bool outermost_;
};

// One copy of the active AI list for a frame whose queries come in several
// locked spells (each an ai_actor_snapshot_scope) with unlocked work between
// them. The first spell takes the copy as above; the later spells of the
// frame read it instead of walking the list again, once the copy has been
// checked under the lock: an actor whose handle no longer names it, that
// has another core or whose core has left the active list since is dropped,
// and nothing that was freed in between is touched. Every query of the
// frame therefore sees the list as its first spell found it: the actors
// where they stood then, none added since. Outside the spells queries walk
// the list itself. A frame inside another is part of the outer one.
class ai_actor_snapshot_frame {
 public:
  ai_actor_snapshot_frame();
  ~ai_actor_snapshot_frame();
  ai_actor_snapshot_frame(const ai_actor_snapshot_frame&) = delete;
  ai_actor_snapshot_frame& operator=(const ai_actor_snapshot_frame&) = delete;

 private:
  bool outermost_;
};

// Sets s.find_best_entity_in_list, which makes the search reachable from the
// lower areas.
struct player_interface_setup_services;
void target_list_search_answers(player_interface_setup_services& s);
