// The serial link's own cost: commands sent one after the other through the
// program's COM port (CSerialLink over the simulator's pseudo-terminal,
// each reply taken by the waiting command's thread), against the bare
// link's replay of the very frames the board received (bench/link/
// BareLinkReplay.h: the same pseudo-terminal opened raw, each frame written
// and its reply waited for, no program in between). Only the port layer and
// the command's reply wait stand between the two: no run, no feeder, no
// window. Rounds of 2,000 axis moves (0x61), the program's side and the bare
// side taken in turns; prints both times a command, the ratio per round and
// min / median / max over the rounds. Both sides run on a thread of their
// own that asks for the short time slice the program's link threads ask for.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "bench/TimingRounds.h"
#include "bench/link/BareLinkReplay.h"
#include "core/Machine.h"
#include "core/MachineState.h"
#include "link/LinkBytes.h"
#include "link/LinkGlobals.h"
#include "link/MachineCommands.h"
#include "platform/ThreadLatency.h"
#include "SimulatedBoardLink.h"

namespace {

smt::link::MachineCommand AxisMove(int step) {
  smt::link::MachineCommand c;
  c.code = 0x61;
  c.trace = false;
  c.udpPayload = smt::link::ByteWriter().U8(0).I32(step).I32(10).I32(5).I32(20).Take();
  c.serialPayload = smt::link::ByteWriter().U8(0).SM32(step).U8(5).U8(20).Take();
  c.reply = &smt::CurrentMachine().Part<smt::link::ReplyEvents>().axisMove;
  return c;
}

// Rounds: 5, or as many as SMT_BENCH_ROUNDS says (at least 1).
int Rounds() {
  const char* n = std::getenv("SMT_BENCH_ROUNDS");
  return n && std::atoi(n) >= 1 ? std::atoi(n) : 5;
}

void BM_SerialCommandsAgainstBareLink(benchmark::State& state) {
  constexpr int kCommands = 2000;
  SimulatedBoardLink board(true);
  if (!board.started) {
    state.SkipWithError(board.sim.LastError().c_str());
    return;
  }
  smt::CurrentMachine().masterResetOk = true;
  std::vector<double> programUs, bareUs, ratios;
  int failures = 0, missing = 0;
  for (auto _ : state) {
    for (int round = 0; round < Rounds(); ++round) {
      board.sim.ClearReceived();
      double program = 0;
      // On a thread of its own that asks the scheduler for what the
      // program's run thread asks (a short time slice), as the bare side's.
      std::thread([&] {
        smt::platform::AskShortTimeSlice();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < kCommands; ++i)
          if (smt::link::SendMachineCommand(smt::CurrentMachine(), AxisMove(i % 100)) != smt::link::CommandResult::Ok)
            ++failures;
        program = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
      }).join();
      const auto frames = board.sim.Received();
      board.sim.ClearReceived();
      smt::bench::ReplayResult bare;
      board.serial.Close();  // its reader would take the replies
      std::thread([&] {
        smt::platform::AskShortTimeSlice();
        bare = smt::bench::ReplayOverSerial(board.sim.SerialPath(), frames);
      }).join();
      board.serial.Open(board.sim.SerialPath());
      missing += bare.missing + (bare.waited == kCommands ? 0 : 1);
      programUs.push_back(program / kCommands * 1e6);
      bareUs.push_back(bare.seconds / kCommands * 1e6);
      ratios.push_back(bareUs.back() > 0 ? programUs.back() / bareUs.back() : 0);
      std::printf("  round %d: program %.1f us a command, bare link %.1f us (%d replies waited, %d missing), ratio %.2f\n",
                  round + 1, programUs.back(), bareUs.back(), bare.waited, bare.missing, ratios.back());
      std::fflush(stdout);
    }
  }
  const auto r = smt::bench::Spread(ratios), p = smt::bench::Spread(programUs), b = smt::bench::Spread(bareUs);
  state.counters["program_us_per_command"] = p.median;
  state.counters["bare_link_us_per_command"] = b.median;
  state.counters["ratio"] = r.median;
  state.SetLabel("serial (pseudo-terminal)");
  std::printf("serial commands one after the other: program %.1f / %.1f / %.1f us a command against the bare link's "
              "%.1f / %.1f / %.1f us (min / median / max); ratio %s%s\n",
              p.min, p.median, p.max, b.min, b.median, b.max, smt::bench::RoundsText(r, ratios.size()).c_str(),
              failures || missing ? "  <-- COMMANDS FAILED OR BARE REPLIES MISSING" : "");
}
BENCHMARK(BM_SerialCommandsAgainstBareLink)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
