#pragma once
// The content extension manager: the game's listener on the save storage
// service for the content extensions that service reports. It is made on
// first use, when the boot packs are in, and subscribes to the storage
// then; destroying it unsubscribes it.
//
// TODO(world): which storage query reports the content extensions, and what
// one extension record holds, are not known; the Windows storage reports
// none, so the list stays empty and a notice changes nothing.

#include <vector>

#include "core/services/subject.h"

namespace soap {
class storage;
}

class content_extension_manager : public soap::observer {
 public:
  // Its subscription: the observed storage service and the extensions it
  // reported.
  struct subscription {
    soap::storage* subject;
    std::vector<const void*> extensions;
  };

  // The manager, created on first use (it subscribes to the storage then).
  static content_extension_manager* get();
  // The manager when it exists, else null; creates nothing.
  static content_extension_manager* existing();
  // Deletes the manager; the next get makes and subscribes a new one.
  static void destroy();

  ~content_extension_manager() override;
  content_extension_manager(const content_extension_manager&) = delete;
  content_extension_manager& operator=(const content_extension_manager&) = delete;

  // A storage notice.
  void on_notify(soap::subject* source) override;

  const subscription* record() const { return record_; }

 private:
  content_extension_manager();
  subscription* record_;
};
