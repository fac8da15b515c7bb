// Advertising client stand-in. A client exists only when a test (or a build
// that wants one) enables it: users get none, so the game runs with
// advertising off and never opens a connection.
//
// TODO(world): the initialisation record, zones, subscribers, pictures and
// impressions come with the world objects' billboards.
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

 private:
  XMassiveAdClient() = default;
  static XMassiveAdClient& self();
};
