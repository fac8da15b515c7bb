/*
 * Checks who hears a notice, and in what order, when the observer list changes before or during
 * notify. Each observer writes its name to a log shared by the whole test, so one vector shows the
 * calls and their order. An optional action, run from inside on_notify, does the detaching,
 * attaching or deleting.
 */
#include "core/services/subject.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Records its calls into a shared log and may act when told.
class recording_observer : public soap::observer {
 public:
  recording_observer(std::string name, std::vector<std::string>* log) : name_(std::move(name)), log_(log) {}
  void on_notify(soap::subject* source) override {
    log_->push_back(name_);
    last_source = source;
    // Runs after the name is logged, so an observer that detaches itself still appears in the
    // current notice.
    if (action) action();
  }
  std::function<void()> action;
  soap::subject* last_source = nullptr;

 private:
  std::string name_;
  // Not owned; it must outlive the observer's last notice.
  std::vector<std::string>* log_;
};

TEST(Subject, NotifiesInAttachOrderWithItself) {
  std::vector<std::string> log;
  soap::subject s;
  recording_observer a("a", &log), b("b", &log), c("c", &log);
  // Attached in another order than declared, so the log can only match the attach order.
  s.attach(&b);
  s.attach(&a);
  s.attach(&c);
  s.notify();
  EXPECT_EQ(log, (std::vector<std::string>{"b", "a", "c"}));
  EXPECT_EQ(a.last_source, &s);
}

TEST(Subject, TwiceAttachedHearsTwiceAndOneDetachRemovesBoth) {
  std::vector<std::string> log;
  soap::subject s;
  recording_observer a("a", &log), b("b", &log);
  s.attach(&a);
  s.attach(&b);
  s.attach(&a);
  s.notify();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "b", "a"}));
  s.detach(&a);
  log.clear();
  s.notify();
  EXPECT_EQ(log, (std::vector<std::string>{"b"}));
  EXPECT_EQ(s.observers().size(), 1u);
  s.detach(&a);  // not attached: nothing happens
  EXPECT_EQ(s.observers().size(), 1u);
}

TEST(Subject, DetachDuringNotify) {
  // In the second case a detaches c while notify walks its copy {a, b, c}; c is no longer in the
  // live list at its turn, so a and b alone are heard.
  struct {
    const char* what;
    int detaching;                   // which observer acts (0-2)
    int detached;                    // which it detaches
    std::vector<std::string> heard;  // this notice
    std::vector<std::string> next;   // the next one
  } cases[] = {
      {"itself", 0, 0, {"a", "b", "c"}, {"b", "c"}},
      {"a later one", 0, 2, {"a", "b"}, {"a", "b"}},
      {"an earlier one", 2, 0, {"a", "b", "c"}, {"b", "c"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> log;
    soap::subject s;
    recording_observer obs[3] = {{"a", &log}, {"b", &log}, {"c", &log}};
    for (auto& o : obs) s.attach(&o);
    soap::observer* victim = &obs[c.detached];
    obs[c.detaching].action = [&s, victim] { s.detach(victim); };
    s.notify();
    EXPECT_EQ(log, c.heard) << c.what;
    // Without the action the second notice shows just what the first one left attached.
    obs[c.detaching].action = nullptr;
    log.clear();
    s.notify();
    EXPECT_EQ(log, c.next) << c.what;
  }
}

TEST(Subject, AnObserverAttachedDuringNotifyHearsTheNextNotice) {
  std::vector<std::string> log;
  soap::subject s;
  recording_observer a("a", &log), late("late", &log);
  s.attach(&a);
  a.action = [&] { s.attach(&late); };
  s.notify();
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
  a.action = nullptr;
  // The log is not cleared, so the expected list holds the first notice's a, followed by a and
  // late.
  s.notify();
  EXPECT_EQ(log, (std::vector<std::string>{"a", "a", "late"}));
}

TEST(Subject, AnObserverThatDeletesAnotherDuringNotify) {
  std::vector<std::string> log;
  soap::subject s;
  recording_observer a("a", &log);
  auto* doomed = new recording_observer("doomed", &log);
  s.attach(&a);
  s.attach(doomed);
  a.action = [&] {
    // Detaching has to come before the delete: notify looks the pointer up in the live list, finds
    // it gone and skips it without touching the object.
    s.detach(doomed);
    delete doomed;
    doomed = nullptr;
  };
  s.notify();  // the sanitizer build catches a call into the freed observer
  EXPECT_EQ(log, (std::vector<std::string>{"a"}));
}

}  // namespace
