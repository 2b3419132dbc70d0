// The misbehaving peer: just enough of the server's side of the protocol (a version 10 greeting,
// an OK for any login, a result set header) to reach the fault a scenario is about.
#include "peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace faulttest {
namespace {

using Bytes = std::vector<uint8_t>;

void Append(Bytes &b, const void *p, size_t n) {
  const uint8_t *u = static_cast<const uint8_t *>(p);
  b.insert(b.end(), u, u + n);
}
void Append(Bytes &b, const char *text) { Append(b, text, std::strlen(text) + 1); }
void Le(Bytes &b, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

Bytes Packet(uint8_t seq, const Bytes &payload) {
  Bytes b;
  Le(b, payload.size(), 3);
  b.push_back(seq);
  Append(b, payload.data(), payload.size());
  return b;
}

void Send(int fd, const Bytes &b) {
  size_t done = 0;
  while (done < b.size()) {
    ssize_t n = send(fd, b.data() + done, b.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

// Waits up to ms for something to read; false on time-out, hang-up or stop.
bool Readable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  return poll(&p, 1, ms) > 0 && (p.revents & POLLIN);
}

// Reads one client packet (bounded to 10 s); false when none came. *pCommand gets its first
// byte (the command of a packet after the login).
bool ReadPacket(int fd, uint8_t *pCommand = nullptr) {
  uint8_t header[4];
  size_t got = 0;
  while (got < 4) {
    if (!Readable(fd, 10000)) return false;
    ssize_t n = recv(fd, header + got, 4 - got, 0);
    if (n <= 0) return false;
    got += static_cast<size_t>(n);
  }
  size_t left = header[0] | (header[1] << 8) | (header[2] << 16);
  uint8_t buffer[4096];
  bool bFirst = true;
  while (left > 0) {
    if (!Readable(fd, 10000)) return false;
    ssize_t n = recv(fd, buffer, left < sizeof buffer ? left : sizeof buffer, 0);
    if (n <= 0) return false;
    if (bFirst && pCommand) *pCommand = buffer[0];
    bFirst = false;
    left -= static_cast<size_t>(n);
  }
  return true;
}

Bytes Greeting() {
  // Protocol 41, secure connection, plugin auth, transactions, several results; no TLS.
  const uint32_t caps = 0x1 | 0x8 | 0x200 | 0x2000 | 0x8000 | 0x10000 | 0x20000 | 0x80000;
  const char scramble[] = "abcdefghijklmnopqrst";
  Bytes b{10};
  Append(b, "5.5.5-10.11.6-MariaDB");
  Le(b, 7, 4);
  Append(b, scramble, 8);
  b.push_back(0);
  Le(b, caps & 0xFFFF, 2);
  b.push_back(8);  // latin1
  Le(b, 2, 2);     // autocommit
  Le(b, caps >> 16, 2);
  b.push_back(21);
  b.insert(b.end(), 10, 0);
  Append(b, scramble + 8, 12);
  b.push_back(0);
  Append(b, "mysql_native_password");
  return Packet(0, b);
}

const Bytes kEof{0xFE, 0, 0, 2, 0};

// A column description of one VAR_STRING column named "a", of 4 bytes in latin1.
Bytes Column() {
  Bytes column;
  for (const char *part : {"def", "", "", "", "a", ""}) {
    column.push_back(static_cast<uint8_t>(std::strlen(part)));
    Append(column, part, std::strlen(part));
  }
  column.push_back(0x0C);
  Le(column, 8, 2);     // latin1
  Le(column, 4, 4);     // length
  column.push_back(0xFD);  // VAR_STRING
  Le(column, 0, 2);     // flags
  column.push_back(0);  // decimals
  Le(column, 0, 2);
  return column;
}

// Packets joined, numbered from first.
Bytes Joined(uint8_t first, std::initializer_list<Bytes> payloads) {
  Bytes b;
  for (const Bytes &p : payloads) {
    Bytes packet = Packet(first++, p);
    Append(b, packet.data(), packet.size());
  }
  return b;
}

// A text result of one column and one row "2".
Bytes TextResult() { return Joined(1, {Bytes{1}, Column(), kEof, Bytes{1, '2'}, kEof}); }

// COM_STMT_PREPARE, COM_STMT_EXECUTE, COM_STMT_CLOSE, COM_STMT_RESET, COM_QUERY, COM_QUIT.
constexpr uint8_t kComPrepare = 0x16, kComExecute = 0x17, kComClose = 0x19, kComReset = 0x1A,
                  kComQuery = 0x03, kComQuit = 0x01;

}  // namespace

Peer::Peer(PeerScenario scenario) : scenario_(scenario) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (bind(fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 || listen(fd, 8) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0) {
    close(fd);
    return;
  }
  listener_ = fd;
  port_ = ntohs(addr.sin_port);
  thread_ = std::thread([this] { Serve(); });
}

Peer::~Peer() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

void Peer::Serve() {
  while (!stop_) {
    if (!Readable(listener_, 100)) continue;
    int fd = accept(listener_, nullptr, nullptr);
    if (fd < 0) continue;
    Answer(fd);
    close(fd);
  }
}

void Peer::Answer(int fd) {
  // Holds the connection open, silent, until the client gives up or the test ends.
  auto hold = [this, fd] {
    for (int i = 0; i < 600 && !stop_; ++i) {
      char c;
      if (Readable(fd, 100) && recv(fd, &c, 1, 0) <= 0) return;
    }
  };
  switch (scenario_) {
    case PeerScenario::kSilent:
      hold();
      return;
    case PeerScenario::kGarbage: {
      const char text[] = "HTTP/1.1 400 Bad Request\r\nConnection: close\r\n\r\n\x01\xFF\xFF";
      Send(fd, Bytes(text, text + sizeof text));
      hold();
      return;
    }
    case PeerScenario::kGreetingOnly:
      Send(fd, Greeting());
      hold();
      return;
    default:
      break;
  }
  Send(fd, Greeting());
  if (!ReadPacket(fd)) return;
  Send(fd, Packet(2, Bytes{0, 0, 0, 2, 0, 0, 0}));
  if (scenario_ == PeerScenario::kMalformedBinaryRow ||
      scenario_ == PeerScenario::kMalformedPrepare) {
    return Commands(fd);
  }
  if (!ReadPacket(fd)) return;
  if (scenario_ == PeerScenario::kOversizedPacket) {
    // Announces the largest packet, sends a sliver of it, and hangs up.
    Bytes b{0xFF, 0xFF, 0xFF, 1};
    b.insert(b.end(), 100000, 'x');
    Send(fd, b);
    return;
  }
  // One text column, then a row whose length prefix claims 65 535 bytes of a 5-byte packet.
  const Bytes column = Column();
  Bytes reply = Packet(1, Bytes{1});
  const Bytes row{0xFC, 0xFF, 0xFF, 'a', 'b'};
  for (const Bytes &p : {Packet(2, column), Packet(3, kEof), Packet(4, row), Packet(5, kEof)})
    Append(reply, p.data(), p.size());
  Send(fd, reply);
  hold();
}

void Peer::Commands(int fd) {
  // At most a few hundred commands; each read is bounded.
  for (int i = 0; i < 200 && !stop_; ++i) {
    uint8_t command = 0;
    if (!ReadPacket(fd, &command)) return;
    switch (command) {
      case kComPrepare: {
        // Statement 1, one column, no parameters, no warnings.
        const Bytes ok{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0};
        Bytes column = Column();
        // The catalog's length claims 65 535 bytes of a packet of some twenty.
        if (scenario_ == PeerScenario::kMalformedPrepare) {
          column[0] = 0xFC;
          column.insert(column.begin() + 1, {0xFF, 0xFF});
        }
        Send(fd, Joined(1, {ok, column, kEof}));
        break;
      }
      case kComExecute: {
        // A binary row: the header, the null bitmap of one column, then a value whose length
        // claims 65 535 bytes of a packet of six.
        const Bytes row{0, 0, 0xFC, 0xFF, 0xFF, 'a'};
        Send(fd, Joined(1, {Bytes{1}, Column(), kEof, row, kEof}));
        break;
      }
      case kComReset:
        Send(fd, Packet(1, Bytes{0, 0, 0, 2, 0, 0, 0}));
        break;
      case kComQuery:
        Send(fd, TextResult());
        break;
      case kComClose:
        break;
      case kComQuit:
        return;
      default:
        Send(fd, Packet(1, Bytes{0, 0, 0, 2, 0, 0, 0}));
        break;
    }
  }
}

}  // namespace faulttest
