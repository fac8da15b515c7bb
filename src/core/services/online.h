// The online statistics service. It keeps the statistics values (by key),
// opaque statistics blobs (by id) and the requests that name them; on Windows
// nothing is sent anywhere, so its platform operations do nothing.
#pragma once

#include <cstdint>
#include <vector>

#include "core/services/subject.h"

namespace soap {

struct online_value {
  uint32_t key;
  uint32_t value;
};

struct online_blob {
  uint32_t id;
  uint32_t size;
  std::vector<uint8_t> data;  // the service's own copy
};

// A request names values and blobs; it holds their keys and ids, sorted, and
// reads the current values when it is used.
struct online_request {
  uint32_t id;
  std::vector<uint32_t> value_keys;
  std::vector<uint32_t> blob_ids;
};

class online : public subject {
 public:
  // The service, created as the Windows implementation on first use and
  // kept for the whole run.
  static online* get();

  // The first operation of the service's own: start-up calls it once.
  virtual void init() = 0;
  virtual void update() = 0;
  // Publishes the values in the given mode.
  virtual void commit(uint32_t mode) = 0;
  virtual void award_achievement(uint32_t id) = 0;
  virtual void open_leaderboard_session(uint32_t id) = 0;
  virtual void close_leaderboard_session() = 0;
  virtual void record_results(uint32_t id) = 0;

  // Adds the entry only when the key is new (the old value stays otherwise).
  void add_value(uint32_t key, uint32_t value);
  // Changes the entry with that key; a missing key does nothing.
  void set_value(uint32_t key, uint32_t value);
  // Keeps its own copy of the bytes; an id already present is left alone.
  void add_blob(uint32_t id, const void* data, uint32_t size);
  // Nothing when a request with that id exists; else a request of the values
  // and blobs, among those held, whose keys and ids appear in the lists.
  void register_request(uint32_t id, const std::vector<uint32_t>& keys, const std::vector<uint32_t>& blob_ids);

  const online_value* find_value(uint32_t key) const;
  const online_blob* find_blob(uint32_t id) const;
  const online_request* find_request(uint32_t id) const;
  const std::vector<online_value>& values() const { return values_; }
  const std::vector<online_request>& requests() const { return requests_; }

 private:
  std::vector<online_value> values_;      // sorted by key
  std::vector<online_blob> blobs_;        // in the order added
  std::vector<online_request> requests_;  // sorted by id
};

class online_pc final : public online {
 public:
  // Nothing to start or send on Windows; both leave a record in the call
  // log, so the game's start-up and frame can be seen reaching the service.
  void init() override;
  void update() override;
  void commit(uint32_t mode) override {}
  void award_achievement(uint32_t id) override {}
  void open_leaderboard_session(uint32_t id) override {}
  void close_leaderboard_session() override {}
  void record_results(uint32_t id) override {}
};

// The game's fixed statistics on the service, set once at start-up after
// the service's init: the values (key, value) (1, 1), (2, 2), (3, 0),
// (4, 2), (5, 0), and the requests 0 to 3 naming the values {1}, {4},
// {2, 5} and {2, 3}.
void online_define_game_settings(online& service);

}  // namespace soap
