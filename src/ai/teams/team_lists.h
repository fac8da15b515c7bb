#pragma once
// The team lists: per AI team, the cores of that team that take part in the
// AI this frame (not suspended, team below 20), members of the active list
// first. The AI frame rebuilds them once per frame before any AI job runs;
// jobs and behaviour scripts only read them, through a team query over a
// set of teams (typically those an actor's team hates or likes).

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "ai/names/ai_team_names.h"

class actor;
struct ai_core;

// An iterator over cores.
class ai_query {
 public:
  virtual ~ai_query() = default;
  virtual void first() = 0;
  virtual bool is_done() const = 0;
  virtual void next() = 0;
  virtual ai_core* current() const = 0;
  ai_core* get() const { return current(); }
};

class team_lists {
 public:
  using team_list = std::vector<ai_core*>;
  static constexpr uint32_t initial_room = 160;

  // The members of every team in `team_mask`, by team number, each team's
  // list in its order. A team's count is taken when the query enters it.
  class team_query : public ai_query {
   public:
    // Done at once.
    team_query();
    explicit team_query(uint32_t mask);
    // The teams that the core's team hates (`liked` false) or likes; a
    // core without a team, or null, gives an empty query.
    team_query(const ai_core* core, bool liked);

    void first() override;
    // Inline: a search over a crowd steps through every member this way.
    // A query stands on a member (position below count) until it is done,
    // when count is 0. Asked as the count alone, a loop that has just
    // stepped within a team knows the answer and tests once a member.
    bool is_done() const override { return count == 0; }
    void next() override {
      if (++position >= count) next_team();
    }
    ai_core* current() const override { return (*list)[position]; }
    // For a caller that walked the current team's list itself: moves on to
    // the next team of the mask.
    void next_team_after_walk() { next_team(); }

    uint32_t team_mask = 0;
    int32_t team = ai_team_none;  // -1 before the first; 20 or more when done
    uint32_t position = 0xFFFFFFFFu;
    uint32_t count = 0;  // the current team's, 0 when done
    const team_list* list = nullptr;

   private:
    // Inline, as a search steps from team to team in its own loop: a call
    // here cost as much as a team's worth of members.
    void next_team() {
      const int32_t from = team + 1;
      // Only the mask's teams after the current one are looked at.
      uint32_t rest = from >= 0 && from < static_cast<int32_t>(ai_team_count)
                          ? team_mask & (((1u << ai_team_count) - 1u) & ~((1u << from) - 1u))
                          : 0u;
      for (; rest != 0; rest &= rest - 1u) {
        const int32_t t = __builtin_ctz(rest);
        const team_list& l = teams[t];
        if (!l.empty()) {
          team = t;
          position = 0;
          count = static_cast<uint32_t>(l.size());
          list = &l;
          return;
        }
      }
      team = from > static_cast<int32_t>(ai_team_count) ? from : static_cast<int32_t>(ai_team_count);
      count = 0;
    }
    // The process-wide lists' teams, found once a query at its first.
    const team_list* teams = nullptr;
  };

  using actor_list = std::vector<actor*>;

  team_lists();
  // Empties the lists (keeping their storage), then files every core of the
  // active list and then of the light list that is not suspended and has a
  // team below 20.
  void rebuild();
  const team_list& members(uint32_t team) const { return lists[team]; }
  // Beside each team's list, entry for entry, the actor of the core: a
  // core's owner is fixed while it lives, and a search over a crowd then
  // reads each actor without loading its core.
  const actor_list& member_actors(uint32_t team) const { return actors[team]; }
  // Beside each team's list, entry for entry, where the member's actor keeps
  // the position it stands at (actor::abs_position_storage; null without an
  // actor), or null while that is not known for certain. The places are
  // resolved on the first ask after the lists or any entity's position
  // pointers changed (position_source.h), by one caller while the others
  // measure through the actors; the positions read through them are live.
  // Safe to ask from the AI jobs, which only read the lists.
  const float* const* member_positions(uint32_t team) const;
  // Takes a core that is going away out of whichever list holds it.
  void forget(const ai_core* core);
  // Empties every list, keeping their storage.
  void clear();

  std::vector<team_list> lists;
  std::vector<actor_list> actors;

 private:
  // The resolved places of one team's list, and the count they were
  // resolved at; `resolved` drops whenever the list itself changes.
  struct position_places {
    std::vector<const float*> places;
    std::atomic<bool> resolved{false};
    std::atomic<uint32_t> resolved_at{0};
    std::atomic_flag resolving = ATOMIC_FLAG_INIT;
  };
  void drop_positions(uint32_t team);
  bool resolve_positions(uint32_t team) const;
  std::unique_ptr<position_places[]> positions;
};

// The process-wide lists, built at start-up before any core exists.
team_lists& ai_team_lists();
