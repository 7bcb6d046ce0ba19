/*
 * Keeps the feeders' two ports in one FeederPorts part of each machine, so both accessors on one
 * machine always hand out the same ports, and gives FeederNeighbours a package lookup built on its
 * PackRows.
 */
#include "feeder/FeederServices.h"

#include "core/Machine.h"

namespace smt::feeder {

namespace {

struct FeederPorts {
  smt::platform::Port<FeederPartList> partList{"FeederPartList"};
  smt::platform::Port<FeederNeighbours> neighbours{"FeederNeighbours"};
};

}  // namespace

// Rebuilds the package table on every call and returns the first row whose name cell matches,
// numbered from 1 by its place.
std::optional<smt::library::PackListRow> FeederNeighbours::Package(const std::string& name) {
  const std::vector<smt::library::PackRow> rows = smt::library::BuildPackTable(PackRows());
  for (size_t i = 0; i < rows.size(); ++i)
    if (rows[i][0] == name) return smt::library::PackListRow(rows[i], static_cast<int>(i + 1));
  return std::nullopt;
}

smt::platform::Port<FeederPartList>& FeederPartListPort(smt::Machine& machine) { return machine.Part<FeederPorts>().partList; }
smt::platform::Port<FeederNeighbours>& FeederNeighboursPort(smt::Machine& machine) {
  return machine.Part<FeederPorts>().neighbours;
}

}  // namespace smt::feeder
