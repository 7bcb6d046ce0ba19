#pragma once
// A picture of 0 and 255 held as the runs of 255 of its rows: what the run
// walks (the ellipse opening, the blob labels) read and write, handed from
// one to the next without painting a picture and scanning it again.
#include <cstddef>
#include <utility>
#include <vector>

namespace smt::vision {

struct PixelRuns {
  int rows = 0, cols = 0;
  // The first and last pixel of each run (both in it), row after row, each
  // row's left to right; two runs of a row neither overlap nor touch (a
  // run is all the 255 between two pixels of 0 or the row's ends).
  std::vector<std::pair<int, int>> runs;
  // Row y's runs: from runs[starts[y]] to before runs[starts[y + 1]]
  // (rows + 1 entries).
  std::vector<size_t> starts;
};

}  // namespace smt::vision
