#pragma once
// The bare link: the frames a run sent, sent again as they were over the
// same kind of link to the same simulated board, each reply waited for
// before the next frame goes, with no program in between (no command set,
// no reply bookkeeping, no run, no window). It is the baseline of the run's
// time per placement: what the link's round trips alone cost for the same
// command sequence.
//
// A frame whose command the program does not wait for (outputs 0x03, camera
// channel 0x04, state 0x60) is sent and not waited for either; replies the
// board sends for those anyway are passed over. Both links' replies are
// matched by their command code.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/SimBoard.h"

namespace smt::bench {

struct ReplayResult {
  double seconds = 0;  // from the first frame sent to the last reply taken
  int frames = 0;      // frames sent
  int waited = 0;      // replies waited for
  int missing = 0;     // replies that did not come within a second
};

inline bool ProgramWaitsFor(uint16_t code) { return code != 0x03 && code != 0x04 && code != 0x60; }

// Over UDP to the board's port on loopback, from a socket of its own (the
// board answers the last sender).
inline ReplayResult ReplayOverUdp(int port, const std::vector<smt::sim::ReceivedCommand>& frames) {
  ReplayResult r;
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return r;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd);
    return r;
  }
  std::array<uint8_t, 2048> buf{};
  // The reply of `code`: blocks in the receive, a second at most.
  auto await = [&](uint16_t code) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const long n = ::recv(fd, buf.data(), buf.size(), 0);
      if (n >= 7 && ((buf[3] | (buf[4] << 8)) & 0xFFF) == code) return true;
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& f : frames) {
    if (f.link != smt::sim::SimLink::Udp || f.raw.empty()) continue;
    if (::send(fd, f.raw.data(), f.raw.size(), 0) != static_cast<long>(f.raw.size())) {
      ++r.missing;
      continue;
    }
    ++r.frames;
    if (!ProgramWaitsFor(f.code)) continue;
    ++r.waited;
    if (!await(f.code)) ++r.missing;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::close(fd);
  return r;
}

// Over the board's pseudo-terminal, opened raw as the program opens its COM
// port (the program's own port must be closed meanwhile: it would read the
// replies too).
inline ReplayResult ReplayOverSerial(const std::string& path, const std::vector<smt::sim::ReceivedCommand>& frames) {
  ReplayResult r;
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return r;
  termios tio{};
  if (tcgetattr(fd, &tio) == 0) {
    cfmakeraw(&tio);
    tcsetattr(fd, TCSANOW, &tio);
  }
  tcflush(fd, TCIOFLUSH);
  std::vector<uint8_t> pending;
  std::array<uint8_t, 512> buf{};
  // A board frame: EE, body, FF FC FF FF. A reply's body is 01 code ...; the
  // home frame (0x52) is answered as home (0x02).
  auto await = [&](uint16_t code) {
    const uint8_t want = code == 0x52 ? 0x02 : static_cast<uint8_t>(code);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    for (;;) {
      for (;;) {
        const auto start = std::find(pending.begin(), pending.end(), uint8_t{0xEE});
        pending.erase(pending.begin(), start);
        static constexpr uint8_t kTail[4] = {0xFF, 0xFC, 0xFF, 0xFF};
        const auto tail = std::search(pending.begin(), pending.end(), std::begin(kTail), std::end(kTail));
        if (tail == pending.end()) break;
        const bool match = tail - pending.begin() >= 3 && pending[1] == 0x01 && pending[2] == want;
        const bool error = tail - pending.begin() >= 2 && pending[1] == 0xFF;
        pending.erase(pending.begin(), tail + 4);
        if (match || error) return match;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
      const long n = ::read(fd, buf.data(), buf.size());
      if (n > 0) pending.insert(pending.end(), buf.begin(), buf.begin() + n);
    }
  };
  const auto t0 = std::chrono::steady_clock::now();
  for (const auto& f : frames) {
    if (f.link != smt::sim::SimLink::Serial || f.raw.empty()) continue;
    size_t done = 0;
    while (done < f.raw.size()) {
      const long n = ::write(fd, f.raw.data() + done, f.raw.size() - done);
      if (n <= 0) break;
      done += static_cast<size_t>(n);
    }
    ++r.frames;
    if (!ProgramWaitsFor(f.code)) continue;
    ++r.waited;
    if (!await(f.code)) ++r.missing;
  }
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ::close(fd);
  return r;
}

}  // namespace smt::bench
