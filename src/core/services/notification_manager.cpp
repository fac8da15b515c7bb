/*
 * Creates the shared notification manager on first request; each manager allocates its own event
 * list, which starts empty and is deleted with it.
 */
#include "core/services/notification_manager.h"

namespace soap {
namespace {

notification_manager* the_notification_manager = nullptr;

}  // namespace

notification_manager* notification_manager::get() {
  if (the_notification_manager == nullptr) the_notification_manager = new notification_manager;
  return the_notification_manager;
}

notification_manager::notification_manager() : events_(new std::vector<uint32_t>) {}

notification_manager::~notification_manager() { delete events_; }

}  // namespace soap
