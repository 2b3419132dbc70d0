// A local peer of the fault tests' own on 127.0.0.1 that plays a server badly: it takes one
// connection at a time and answers it the way its scenario says. Depends on the C++ and POSIX
// socket libraries only.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace faulttest {

enum class PeerScenario {
  kSilent,           // accepts and never writes
  kGarbage,          // writes bytes that are no greeting, then waits
  kGreetingOnly,     // a valid greeting, then silence
  kOversizedPacket,  // greets and logs in, then answers the query with a packet far larger
                     // than what follows, and hangs up
  kMalformedRow,     // greets and logs in, then answers the query with a row whose value
                     // runs past its packet
  // Prepared statements: the prepare of a one-column SELECT is answered well and its execution
  // with a binary row whose value runs past its packet; a text query gets one good row.
  kMalformedBinaryRow,
  // The prepare is answered with a column description whose first text runs past its packet,
  // then the end of the descriptions; a text query gets one good row ("2").
  kMalformedPrepare,
};

class Peer {
 public:
  explicit Peer(PeerScenario scenario);
  ~Peer();  // stops serving; bounded by the poll interval
  Peer(const Peer &) = delete;
  Peer &operator=(const Peer &) = delete;
  unsigned port() const { return port_; }
  bool ok() const { return listener_ >= 0; }

 private:
  void Serve();
  void Answer(int fd);
  // After the login: answers command after command as the scenario says.
  void Commands(int fd);

  PeerScenario scenario_;
  int listener_ = -1;
  unsigned port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace faulttest
