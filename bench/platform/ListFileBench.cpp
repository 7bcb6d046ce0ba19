// Reading and writing library list files of 10,000 rows, each against a
// baseline measured in the same run, taking turns: writing against a plain
// write() + fsync() + rename() of the same bytes from memory encoded before;
// reading against a plain open() + fstat() + read() of the file into a new
// buffer of its size (as the program reads it: fresh memory each time). The
// program's results are checked: the bytes written, the rows read.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/TimingRounds.h"
#include "platform/FileIo.h"
#include "platform/ListFile.h"

using namespace smt::platform;

namespace {

// Builds `n` distinct rows, each of 28 cells ending in a tab, every cell carrying its row and cell
// index plus multibyte text; row 0 begins "P0_0封装\tP0_1封装\t", so each row also ends with a tab.
ListFileContent MakeRows(int n) {
  ListFileContent c;
  for (int i = 0; i < n; ++i) {
    std::string row;
    for (int cell = 0; cell < 28; ++cell) row += "P" + std::to_string(i) + "_" + std::to_string(cell) + "封装\t";
    c.rows.push_back(std::move(row));
  }
  return c;
}

std::filesystem::path BenchFile(const char* name) {
  // The process id in the name keeps two benchmark processes from sharing a file; `name` is
  // appended as given, so it should start with its own separator.
  return std::filesystem::temp_directory_path() / (std::string("smt-bench-") + std::to_string(::getpid()) + name);
}

void PlainWriteSyncRename(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
  // The bytes go to "<p>.tmp" and are then renamed over `p`, so the baseline does the same file
  // steps as a replace-by-rename write.
  const std::string tmp = p.string() + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  size_t done = 0;
  // A failed open skips the loop; a short write continues from `done`, and a write returning 0 or
  // an error ends it. The rename below runs either way.
  while (fd >= 0 && done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // fsync comes before close and rename, so the baseline's time includes getting the data to the
  // disk.
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  ::rename(tmp.c_str(), p.c_str());
}

std::vector<uint8_t> PlainRead(const std::filesystem::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  ::fstat(fd, &st);
  // A new buffer sized from the file's size on every call; fewer bytes read still leaves it at
  // that size.
  std::vector<uint8_t> buffer(static_cast<size_t>(st.st_size));
  size_t done = 0;
  // Stops at end of file or on a read error; partial reads continue from `done`.
  while (done < buffer.size()) {
    const ssize_t n = ::read(fd, buffer.data() + done, buffer.size() - done);
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  return buffer;
}

// Fractional milliseconds, so sub-millisecond turns are not rounded to zero.
double Ms(std::chrono::steady_clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Each iteration times the baseline and then the program back to back; the medians of both times
// and of the per-iteration ratio are reported. `right` is a reference, so a check made inside
// `program` during the loop shows in the label.
template <class Program, class Base>
void InTurns(benchmark::State& state, const char* what, const char* baseline, Program program, Base base,
             const bool& right) {
  std::vector<double> ours, theirs, ratios;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    base();
    const auto t1 = std::chrono::steady_clock::now();
    program();
    const auto t2 = std::chrono::steady_clock::now();
    theirs.push_back(Ms(t1 - t0));
    ours.push_back(Ms(t2 - t1));
    // A ratio per iteration pairs two turns taken under the same machine load.
    ratios.push_back(Ms(t2 - t1) / Ms(t1 - t0));
  }
  const double o = smt::bench::Spread(ours).median, t = smt::bench::Spread(theirs).median;
  state.counters["ms"] = o;
  state.counters["baseline_ms"] = t;
  state.counters["ratio"] = smt::bench::Spread(ratios).median;
  state.SetLabel(right ? what : (std::string(what) + " (WRONG RESULT)"));
  std::printf("%s: %.2f ms against the baseline (%s) %.2f ms, ratio %s; %s\n", what, o, baseline, t,
              smt::bench::RoundsText(smt::bench::Spread(ratios), ratios.size()).c_str(),
              right ? "result right" : "WRONG RESULT");
}

void BM_WriteListFile10k(benchmark::State& state) {
  const ListFileContent c = MakeRows(10000);
  // Encoded once, outside the timing, so the baseline writes exactly the bytes the program should
  // produce.
  const std::vector<uint8_t> bytes = EncodeListFile(c);
  const auto file = BenchFile("-config_pack.fig"), raw = BenchFile("-raw.fig");
  bool right = true;
  InTurns(
      state, "list file of 10,000 rows written", "write() + fsync() + rename() of the same bytes",
      [&] { WriteListFile(file, c); }, [&] { PlainWriteSyncRename(raw, bytes); }, right);
  // Checked once after all turns: the file the program wrote must equal the encoded bytes byte for
  // byte.
  right = ReadWholeFile(file) == bytes;
  if (!right) state.SkipWithError("the file written holds other bytes");
  // Counts the bytes of one side per iteration, not both.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
  std::filesystem::remove(file);
  std::filesystem::remove(raw);
}
BENCHMARK(BM_WriteListFile10k)->Unit(benchmark::kMillisecond);

void BM_ReadListFile10k(benchmark::State& state) {
  const ListFileContent c = MakeRows(10000);
  const auto file = BenchFile("-config_pack.fig");
  // Written once; every turn reads this same file.
  WriteListFile(file, c);
  bool right = true;
  InTurns(
      state, "list file of 10,000 rows read", "open() + fstat() + read() of the file into a new buffer",
      [&] {
        const ListFileContent r = ReadListFile(file, false);
        // This comparison runs inside the timed program turn, so its cost is part of the program's
        // time.
        if (r.rows != c.rows) right = false;
      },
      [&] { benchmark::DoNotOptimize(PlainRead(file).data()); }, right);
  if (!right) state.SkipWithError("the rows read are not the rows written");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(std::filesystem::file_size(file)));
  std::filesystem::remove(file);
}
BENCHMARK(BM_ReadListFile10k)->Unit(benchmark::kMillisecond);

}  // namespace
