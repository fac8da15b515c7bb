// Advertising client stand-in. A client exists only when a test (or a build
// that wants one) enables it: users get none, so the game runs with
// advertising off and never opens a connection. A test hands it pictures and
// impression requests (adclient/adclient_control.h), which Update delivers to
// the subscribers as the real client would.
#pragma once

#include <cstdint>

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
  // Steps the client: counts the call and, while a client is live, hands
  // each picture a test queued to the subscribers of its name that accept
  // it, then asks every subscriber for its impression when a test asked for
  // that. No lock is held while a subscriber runs.
  static void Update(int reserved);

 private:
  XMassiveAdClient() = default;
  static XMassiveAdClient& self();
};

// One advertising surface known to the client by name. The stand-in keeps
// the name and the live subscribers; the client calls them back while it
// updates.
class XMassiveAdClientSubscriber {
 public:
  explicit XMassiveAdClientSubscriber(const char* name);
  // The callbacks, in the client's slot order, then the destructor.
  // Whether the subscriber takes a delivery of this kind (default: yes).
  virtual bool Accepts(uint32_t kind);
  // A picture for the surface: its bytes, a word of the client's and the
  // picture's stamp (another stamp: another picture). Default: answers 0.
  virtual uint32_t OnPicture(const void* data, uint32_t size, uint32_t word, uint32_t stamp);
  // The client asks how well the surface is seen; the answer goes back
  // through SetImpression. Default: nothing.
  virtual void OnImpressionRequest();
  virtual ~XMassiveAdClientSubscriber();
  XMassiveAdClientSubscriber(const XMassiveAdClientSubscriber&) = delete;
  XMassiveAdClientSubscriber& operator=(const XMassiveAdClientSubscriber&) = delete;

  const char* subscriber_name() const { return name_; }

 protected:
  // The surface's impression: a 32-byte record the client copies.
  void SetImpression(const void* record);

 private:
  const char* name_;
};
