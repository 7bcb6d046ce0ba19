// A command's round trip over loopback UDP (the program's send, the
// simulated board, the reply handed to the waiting command) against a bare
// UDP echo measured in the same run on the same CPUs, on one CPU and on four.
// The command is an axis move (0x61), in two scenes: each command timed
// alone after a pause (the round trip itself; the echo is timed the same
// way), and a few commands back to back. Prints the
// program's figure, the baseline, their ratio and the commands that failed.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "bench/TimingRounds.h"
#include "core/Machine.h"
#include "core/MachineState.h"
#include "link/LinkBytes.h"
#include "link/LinkGlobals.h"
#include "link/MachineCommands.h"
#include "SimulatedBoardLink.h"

namespace {

using Clock = std::chrono::steady_clock;

// Restricts the calling thread (and the threads it starts) to `n` CPUs.
bool UseCpus(int n, cpu_set_t& old) {
  sched_getaffinity(0, sizeof old, &old);
  cpu_set_t set;
  CPU_ZERO(&set);
  int taken = 0;
  for (int c = 0; c < CPU_SETSIZE && taken < n; ++c)
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &set);
      ++taken;
    }
  if (taken < n) return false;
  return sched_setaffinity(0, sizeof set, &set) == 0;
}

// Microseconds per bare UDP echo: client and echo thread on loopback,
// both blocking in their receive calls. With a `gap`, each round trip is
// timed alone after that pause (untimed), as the program's spaced ones.
double BareEchoMicros(int rounds, std::chrono::milliseconds gap = {}) {
  const int server = ::socket(AF_INET, SOCK_DGRAM, 0);
  const int client = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(server, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t len = sizeof a;
  getsockname(server, reinterpret_cast<sockaddr*>(&a), &len);
  timeval tv{0, 200000};
  setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::atomic<bool> stop{false};
  std::thread echo([&] {
    uint8_t buf[600];
    while (!stop) {
      sockaddr_in from{};
      socklen_t fl = sizeof from;
      const long n = ::recvfrom(server, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fl);
      if (n > 0) ::sendto(server, buf, static_cast<size_t>(n), 0, reinterpret_cast<sockaddr*>(&from), fl);
    }
  });
  // The same sizes as a 0x61 command (24 bytes) and its reply.
  uint8_t msg[24] = {};
  uint8_t back[600];
  auto once = [&] {
    ::sendto(client, msg, sizeof msg, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::recv(client, back, sizeof back, 0);
  };
  for (int i = 0; i < 200; ++i) once();
  double us = 0;
  if (gap.count() > 0) {
    for (int i = 0; i < rounds; ++i) {
      std::this_thread::sleep_for(gap);
      const auto t0 = Clock::now();
      once();
      us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    us /= rounds;
  } else {
    const auto t0 = Clock::now();
    for (int i = 0; i < rounds; ++i) once();
    us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
  }
  stop = true;
  echo.join();
  ::close(server);
  ::close(client);
  return us;
}

// Microseconds per axis move (0x61) through the program; with a `gap`, each
// is timed alone after that pause (untimed).
double ProgramRoundTripMicros(int rounds, int& failures, std::chrono::milliseconds gap = {}) {
  SimulatedBoardLink board(false);
  if (!board.started) return -1;
  smt::CurrentMachine().masterResetOk = true;
  smt::link::MachineCommand c;
  c.code = 0x61;
  c.udpPayload = smt::link::ByteWriter().U8(0).I32(0).I32(10).I32(5).I32(20).Take();
  c.reply = &smt::CurrentMachine().Part<smt::link::ReplyEvents>().axisMove;
  auto once = [&] { return smt::link::SendMachineCommand(smt::CurrentMachine(), c); };
  for (int i = 0; i < 2; ++i) once();
  double us = 0;
  if (gap.count() > 0) {
    for (int i = 0; i < rounds; ++i) {
      std::this_thread::sleep_for(gap);
      const auto t0 = Clock::now();
      if (once() != smt::link::CommandResult::Ok) ++failures;
      us += std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    }
    return us / rounds;
  }
  const auto t0 = Clock::now();
  for (int i = 0; i < rounds; ++i)
    if (once() != smt::link::CommandResult::Ok) ++failures;
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / rounds;
}

void BM_CommandRoundTripVersusBareEcho(benchmark::State& state) {
  const int cpus = static_cast<int>(state.range(0));
  // 0: each command timed alone, after a pause longer than the echo
  // window; 1: back to back.
  const bool backToBack = state.range(1) != 0;
  const std::chrono::milliseconds gap = backToBack ? std::chrono::milliseconds(0) : std::chrono::milliseconds(270);
  cpu_set_t old;
  if (!UseCpus(cpus, old)) {
    state.SkipWithError("not enough CPUs");
    return;
  }
  const int rounds = backToBack ? 4 : 12;
  double program = 0, echo = 0;
  int failures = 0;
  for (auto _ : state) {
    // Interleaved, best of three each: the two figures see the same machine.
    std::vector<double> p, e;
    for (int k = 0; k < 3; ++k) {
      e.push_back(BareEchoMicros(rounds, gap));
      p.push_back(ProgramRoundTripMicros(rounds, failures, gap));
    }
    program = *std::min_element(p.begin(), p.end());
    echo = *std::min_element(e.begin(), e.end());
  }
  sched_setaffinity(0, sizeof old, &old);
  state.counters["program_us"] = program;
  state.counters["bare_echo_us"] = echo;
  state.counters["ratio"] = program / echo;
  state.counters["failures"] = failures;
  const char* what = backToBack ? "axis moves (0x61) back to back" : "axis moves (0x61) each after a pause";
  std::printf("round trip of %s on %d CPU(s): program %.1f us, bare UDP echo %.1f us, ratio %.2f (goal <= 2); %d of "
              "%d commands failed%s\n",
              what, cpus, program, echo, program / echo, failures, 3 * rounds, failures ? "  <-- FAILED COMMANDS" : "");
  const double ratio = program / echo;
  smt::bench::PrintGoalLine(std::string("UDP round trip / bare echo, ") + what + ", " + std::to_string(cpus) +
                                " CPU(s)",
                            {ratio, ratio, ratio}, 1, 2,
                            std::string("a bare UDP echo on loopback (client and echo thread blocking in their "
                                        "receive calls, 24 bytes each way), on the same CPUs") +
                                (backToBack ? "" : ", each echo timed alone after the same pause") +
                                ", best of 3 of " + std::to_string(rounds) + " each taken in turns",
                            failures ? std::to_string(failures) + " commands failed" : "");
}

}  // namespace

BENCHMARK(BM_CommandRoundTripVersusBareEcho)
    ->Args({1, 0})
    ->Args({4, 0})
    ->Args({1, 1})
    ->Args({4, 1})
    ->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
