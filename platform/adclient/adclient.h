// Advertising client stand-in. A client exists only when a test (or a build
// that wants one) enables it: users get none, so the game runs with
// advertising off and never opens a connection.
//
// TODO(world): pictures and impressions come with the billboards.
#pragma once

class XMassiveAdClient {
 public:
  // The client, or null when advertising is off. `settings` is the
  // client's initialisation record; it is only passed on.
  static XMassiveAdClient* Initialize(const void* settings);
  // The live client (null before Initialize, after Shutdown or when off),
  // for code that holds the client.
  static XMassiveAdClient* Instance();
  static void Shutdown(int flush, int reserved);
  // Enters the named zone; the stand-in only records the name.
  static void EnterZone(const char* zone);
  // Steps the client; the stand-in only counts the calls.
  static void Update(int reserved);

 private:
  XMassiveAdClient() = default;
  static XMassiveAdClient& self();
};

// One advertising surface known to the client by name. The stand-in keeps
// the name and counts the live subscribers; it never delivers a picture.
class XMassiveAdClientSubscriber {
 public:
  explicit XMassiveAdClientSubscriber(const char* name);
  virtual ~XMassiveAdClientSubscriber();
  XMassiveAdClientSubscriber(const XMassiveAdClientSubscriber&) = delete;
  XMassiveAdClientSubscriber& operator=(const XMassiveAdClientSubscriber&) = delete;

  const char* subscriber_name() const { return name_; }

 private:
  const char* name_;
};
