/*
 * Keeps one lazily made manager that observes the save storage from construction to deletion. Only
 * get creates it; after destroy, existing returns null until the next get.
 */
#include "world/streaming/content_extension_manager.h"

#include <new>

#include "core/saves/storage.h"

namespace {

content_extension_manager* g_manager = nullptr;

}  // namespace

content_extension_manager::content_extension_manager()
    : record_(new (std::nothrow) subscription{soap::storage::get(), {}}) {
  // When the allocation fails or there is no storage, the manager still exists but is
  // unsubscribed; the destructor repeats both checks.
  if (record_ != nullptr && record_->subject != nullptr) record_->subject->attach(this);
}

content_extension_manager::~content_extension_manager() {
  if (record_ == nullptr) return;
  if (record_->subject != nullptr) record_->subject->detach(this);
  delete record_;
  record_ = nullptr;
}

content_extension_manager* content_extension_manager::get() {
  if (g_manager == nullptr) g_manager = new (std::nothrow) content_extension_manager();
  return g_manager;
}

content_extension_manager* content_extension_manager::existing() { return g_manager; }

void content_extension_manager::destroy() {
  delete g_manager;
  g_manager = nullptr;
}

// No extension is ever reported, so there is nothing to refresh.
void content_extension_manager::on_notify(soap::subject*) {}
