#include "core/services/subject.h"

#include <algorithm>

namespace soap {

subject::subject() : observers_(new std::vector<observer*>) {}

subject::~subject() { delete observers_; }

void subject::attach(observer* listener) { observers_->push_back(listener); }

void subject::detach(observer* listener) {
  observers_->erase(std::remove(observers_->begin(), observers_->end(), listener), observers_->end());
}

void subject::notify() {
  // Observers commonly detach (and may be destroyed) from inside on_notify,
  // which would invalidate a walk over the live list; walk a copy and skip
  // those that have left since it was taken.
  const std::vector<observer*> snapshot = *observers_;
  for (observer* listener : snapshot) {
    if (std::find(observers_->begin(), observers_->end(), listener) == observers_->end()) continue;
    listener->on_notify(this);
  }
}

}  // namespace soap
