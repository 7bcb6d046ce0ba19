/*
 * Renumbers the serial cell of every row in all three lists from 1, in list order, and notifies
 * the view after each list.
 */
#include "job/ListNumbers.h"

#include <string>
#include <vector>

#include "job/JobModel.h"

namespace smt::job {

// Every list's first cell is its serial number.
static_assert(kSmtSerial == 0 && kDisSerial == 0 && kDrillSerial == 0);

void RenumberLists(JobModel& job) {
  // Serials follow the current order, so after a sort or a delete, row i gets i+1 whatever its old
  // serial was.
  for (size_t i = 0; i < job.placementRows.size(); ++i)
    SetShownPlacementCell(job.placementRows[i].record, kSmtSerial, std::to_string(i + 1));
  job.NotifyRows(RowKind::Placement);
  for (size_t i = 0; i < job.dispenseRows.size(); ++i)
    SetDispenseCell(job.dispenseRows[i].record, kDisSerial, std::to_string(i + 1));
  job.NotifyRows(RowKind::Dispense);
  for (size_t i = 0; i < job.drillRows.size(); ++i)
    SetDrillCell(job.drillRows[i].record, kDrillSerial, std::to_string(i + 1));
  job.NotifyRows(RowKind::Drill);
}

}  // namespace smt::job
