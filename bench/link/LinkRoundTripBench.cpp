// Command round trips against the board simulator: one command sent and its
// reply awaited, over loopback UDP and over a pseudo-terminal. Absolute
// times, no baseline (the UDP round trip against a bare echo is
// RoundTripRatioBench's); every command must succeed.
#include <benchmark/benchmark.h>

#include "core/Machine.h"
#include "core/MachineState.h"
#include "link/LinkBytes.h"
#include "link/LinkGlobals.h"
#include "link/LinkRuntime.h"
#include "link/MachineCommands.h"
#include "link/SerialFrame.h"
#include "SimulatedBoardLink.h"

namespace {

// Builds a 0x61 command with separate payloads per link. The UDP one is a byte and four 32-bit
// fields, with a leading 0 before 10, 5, 20. The serial one is a byte, an SM32 and two bytes
// carrying 10, 5, 20. Its reply is awaited on the machine's axisMove event.
smt::link::MachineCommand AxisMove() {
  smt::link::MachineCommand c;
  c.code = 0x61;
  c.trace = false;
  c.udpPayload = smt::link::ByteWriter().U8(0).I32(0).I32(10).I32(5).I32(20).Take();
  c.serialPayload = smt::link::ByteWriter().U8(0).SM32(10).U8(5).U8(20).Take();
  c.reply = &smt::CurrentMachine().Part<smt::link::ReplyEvents>().axisMove;
  return c;
}

void RoundTrips(benchmark::State& state, bool serialLink) {
  // serialLink picks the pseudo-terminal instead of loopback UDP. started is false if the
  // simulator could not start.
  SimulatedBoardLink board(serialLink);
  if (!board.started) {
    state.SkipWithError(board.sim.LastError().c_str());
    return;
  }
  smt::CurrentMachine().masterResetOk = true;
  const auto command = AxisMove();
  int64_t failures = 0;
  for (auto _ : state) {
    // Any result other than Ok counts as a failure. The loop keeps going so the count covers every
    // iteration.
    if (smt::link::SendMachineCommand(smt::CurrentMachine(), command) != smt::link::CommandResult::Ok) ++failures;
  }
  state.SetItemsProcessed(state.iterations());
  // kIsRate divides the iteration count by elapsed time, giving round trips per second.
  state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failures"] = static_cast<double>(failures);
  if (failures) state.SkipWithError("commands failed");
  state.SetLabel("no baseline (absolute time)");
}

void BM_RoundTripUdpLoopback(benchmark::State& state) { RoundTrips(state, false); }
void BM_RoundTripSerialPty(benchmark::State& state) { RoundTrips(state, true); }

void BM_SerialFrameParse(benchmark::State& state) {
  std::vector<uint8_t> stream;
  for (int i = 0; i < 64; ++i) {
    // 64 identical frames are concatenated into one stream. Each iteration feeds all of it, so 10
    // iterations must yield 640 frames.
    const auto f = smt::link::BuildSerialFrame(0x61, {0, 0, 0, 0, 10, 5, 20});
    stream.insert(stream.end(), f.begin(), f.end());
  }
  smt::link::SerialFrameParser parser;
  size_t frames = 0;
  // The parser persists across iterations, so a partial frame left at the end of one feed would
  // carry into the next.
  for (auto _ : state) parser.Feed(stream.data(), stream.size(), [&](const std::vector<uint8_t>&) { ++frames; });
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
  benchmark::DoNotOptimize(frames);
  if (frames != static_cast<size_t>(state.iterations()) * 64) state.SkipWithError("frames lost in the parse");
  state.SetLabel("no baseline (absolute time)");
}

}  // namespace

// Real time and at least two seconds, because each round trip is spent waiting on the simulator.
BENCHMARK(BM_RoundTripUdpLoopback)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_RoundTripSerialPty)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_SerialFrameParse);
