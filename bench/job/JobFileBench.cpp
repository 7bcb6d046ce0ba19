// Open and save of a job of 20 boards x 2,000 placement rows (with 2,000
// dispensing rows), through the job model and the job files. Absolute
// times, no baseline: the figures against raw file access are
// JobFileRatioBench's. The boards opened and parsed are counted.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "bench/TimingRounds.h"
#include "job/JobFile.h"
#include "job/JobModel.h"
#include "platform/Archive.h"
#include "platform/LargeBlock.h"
#include "platform/MemoryPolicy.h"

using namespace smt::job;
namespace fs = std::filesystem;

namespace {

// Placements along a diagonal; past 27,000 rows the coordinates wrap at the
// board's 10,000 mm (the rows below that keep the values they always had).
JobModel BigJob(int boards, int rows) {
  JobModel job;
  for (int b = 0; b < boards; ++b) {
    PcbRecord rec;
    rec.m_strName = "板-" + std::to_string(b);
    rec.m_nRows = 2;
    rec.m_nCols = 3;
    rec.m_PanelGrid = FullPanelGrid(2, 3);
    rec.m_Parts.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i)
      rec.m_Parts.push_back(PlacementFromStoredCells({std::to_string(i + 1), FormatG(std::fmod(i * 0.37, 10000.0)), FormatG(std::fmod(i * 0.21, 10000.0)), "90", "R" + std::to_string(i),
                             "电阻", "0603", "1/Yes", "10k", "W3", "0/No", "10k", "1", "2024-3-5  9:7:2", "", ""}));
    job.pcbs.m_Records.push_back(std::move(rec));
  }
  job.pcbs.m_strCurPcbName = "板-0";
  job.ShowRecord(0);
  for (int i = 0; i < rows; ++i)
    job.dispenseRows.push_back(ShownDispenseOf(std::to_string(i) + "\t1.5\t2\t-3\tYes\t0\t0\t10\t20\t30\t胶\t\t\t\t\t"));
  return job;
}

fs::path BenchPath() { return fs::temp_directory_path() / ("smt_job_bench_" + std::to_string(::getpid()) + ".smt"); }

void BM_SaveJob(benchmark::State& state) {
  JobModel job = BigJob(20, 2000);
  const fs::path p = BenchPath();
  for (auto _ : state) WriteJobFiles(p, job.ToContent(0), 0);
  state.counters["smt_bytes"] = static_cast<double>(fs::file_size(p));
  state.SetLabel("no baseline (absolute time)");
  fs::remove(p);
  fs::remove(SideFilePath(p, ".dis"));
}
BENCHMARK(BM_SaveJob)->Unit(benchmark::kMillisecond);

void BM_OpenJob(benchmark::State& state) {
  const fs::path p = BenchPath();
  {
    JobModel job = BigJob(20, 2000);
    WriteJobFiles(p, job.ToContent(0), 0);
  }
  JobModel job;
  for (auto _ : state) job.ApplyContent(ReadJobFiles(p, 0), 0);
  state.counters["boards"] = job.pcbs.Count();
  if (job.pcbs.Count() != 20) state.SkipWithError("another number of boards opened");
  state.SetLabel("no baseline (absolute time)");
  fs::remove(p);
  fs::remove(SideFilePath(p, ".dis"));
}
BENCHMARK(BM_OpenJob)->Unit(benchmark::kMillisecond);

void BM_ParseOnly(benchmark::State& state) {
  JobModel job = BigJob(20, 2000);
  const auto bytes = EncodeJobFile(job.ToContent(0));
  int boards = 0;
  for (auto _ : state) {
    auto c = ParseJobFile(bytes);
    boards = PcbTable::FromLines(c.curPcbName, c.pcbCount, c.pcbLines).Count();
  }
  if (boards != 20) state.SkipWithError("another number of boards parsed");
  state.SetLabel("no baseline (absolute time)");
}
BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond);

// The formatting of a save alone, of a job opened from its files (every
// number cell written back in the form it was read).
void BM_EncodeOpenedJob(benchmark::State& state) {
  const fs::path p = BenchPath();
  {
    JobModel job = BigJob(20, 2000);
    WriteJobFiles(p, job.ToContent(0), 0);
  }
  JobModel job;
  {
    OpenedJobFiles o = OpenJobFiles(p, 0, JobFileNames::Of(p));
    job.ApplyTable(std::move(o.table), o.sides, 0);
  }
  for (auto _ : state) benchmark::DoNotOptimize(job.EncodeFiles(0).job.size());
  if (job.EncodeFiles(0).job.bytes().size() != fs::file_size(p)) state.SkipWithError("other bytes than the file's");
  state.SetLabel("no baseline (absolute time)");
  fs::remove(p);
  fs::remove(SideFilePath(p, ".dis"));
}
BENCHMARK(BM_EncodeOpenedJob)->Unit(benchmark::kMillisecond);

// File Open's work on the same job: read, parse, the job model.
void BM_OpenJobFiles(benchmark::State& state) {
  const fs::path p = BenchPath();
  {
    JobModel job = BigJob(20, 2000);
    WriteJobFiles(p, job.ToContent(0), 0);
  }
  const JobFileNames names = JobFileNames::Of(p);
  JobModel job;
  for (auto _ : state) {
    OpenedJobFiles o = OpenJobFiles(p, 0, names);
    job.ApplyTable(std::move(o.table), o.sides, 0, names);
  }
  if (job.pcbs.Count() != 20) state.SkipWithError("another number of boards opened");
  state.SetLabel("no baseline (absolute time)");
  fs::remove(p);
  fs::remove(SideFilePath(p, ".dis"));
}
BENCHMARK(BM_OpenJobFiles)->Unit(benchmark::kMillisecond);

// The placement lines of range(0) boards of range(1) rows (the demo job; one
// large board) read on the calling thread alone (as beside busy processes,
// when no helper gets a core) from the job file's bytes in memory, against a
// copy of the same bytes into a fresh block of the program's kind of
// memory, under the program's memory setting: the calling thread's own
// cost per line.
void BM_PlacementLinesOnCallingThread(benchmark::State& state) {
  smt::platform::KeepLargeBlocksReturnable();
  const int boardCount = static_cast<int>(state.range(0));
  const FileBytes file = BigJob(boardCount, static_cast<int>(state.range(1))).EncodeFiles(0).job;
  const std::span<const uint8_t> bytes = file.bytes();
  size_t lines = 0;
  double read = 0, copy = 0;
  int boards = 0;
  for (auto _ : state) {
    copy = smt::bench::BestMillis(15, [&] {
      smt::platform::ByteBlock b = smt::platform::NewByteBlock(bytes.size());
      std::memcpy(b.get(), bytes.data(), bytes.size());
      benchmark::DoNotOptimize(b.get());
    });
    PcbTable t;
    read = smt::bench::BestMillis(
        15, [&] { t = PcbTable(); },
        [&] {
          smt::platform::ArchiveReader in(bytes);
          std::string scratch;
          std::string name(in.ReadStringInto(scratch));
          const uint32_t pcbs = in.ReadU32();
          lines = in.ReadU32();
          bool unicode = true;
          t = PcbTable::FromArchive(std::move(name), pcbs, lines, in, unicode, "job file", 1);
          benchmark::DoNotOptimize(t.m_Records.data());
        });
    boards = t.Count();
  }
  if (boards != boardCount) state.SkipWithError("another number of boards read");
  state.counters["read_ms"] = read;
  state.counters["copy_ms"] = copy;
  state.counters["ns_per_line"] = read * 1e6 / static_cast<double>(lines);
  std::printf("placement lines on the calling thread: %zu lines (%zu bytes) read in %.3f ms, %.1f ns a line; "
              "a copy of the bytes into a fresh block %.3f ms; ratio %.2f\n",
              lines, bytes.size(), read, read * 1e6 / static_cast<double>(lines), copy, read / copy);
}
BENCHMARK(BM_PlacementLinesOnCallingThread)
    ->Args({20, 2000})
    ->Args({1, 100000})
    ->Iterations(1)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
