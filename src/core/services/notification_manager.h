// System notifications (a console's overlay opening and closing). The save
// flow reads the pending events each frame; on Windows there are never any.
#pragma once

#include <cstdint>
#include <vector>

namespace soap {

class notification_manager {
 public:
  // The manager, created on first use and kept for the whole run.
  static notification_manager* get();

  notification_manager();
  notification_manager(const notification_manager&) = delete;
  notification_manager& operator=(const notification_manager&) = delete;

  virtual void show() {}
  virtual void update() {}
  // Pending events: 0 an overlay opened, 1 it closed.
  virtual const std::vector<uint32_t>* get_events() { return events_; }
  virtual ~notification_manager();

 private:
  std::vector<uint32_t>* events_;
};

}  // namespace soap
