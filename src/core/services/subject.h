// The platform services' change notices: a service is a subject that keeps a
// list of observers and tells each of them, in the order they attached, when
// something changed. What changed is for the observer to ask the service.
#pragma once

#include <vector>

namespace soap {

class subject;

// Derived next to a class's main base by everything that wants to hear from
// a service (the save data, the content extension manager, dialogs).
class observer {
 public:
  virtual void on_notify(subject* source) = 0;
  virtual ~observer() = default;
};

class subject {
 public:
  subject();
  subject(const subject&) = delete;
  subject& operator=(const subject&) = delete;

  // Appends the observer; attaching it twice makes it hear every notice twice.
  virtual void attach(observer* listener);
  // Removes every entry of the observer.
  virtual void detach(observer* listener);
  // Calls on_notify(this) on each observer in attach order. An observer may
  // attach or detach itself or others meanwhile: one detached before its
  // turn is not called, one attached meanwhile first hears the next notice.
  virtual void notify();
  virtual ~subject();

  const std::vector<observer*>& observers() const { return *observers_; }

 private:
  std::vector<observer*>* observers_;
};

}  // namespace soap
