/*
 * Gives part-list logic tests a PartListLogic over its own JobModel, tied to the current machine,
 * its hooks and a fixed time stamp. The machine's feeder source is pointed at the fixture's
 * feeders and group vectors, so tests choose feeders just by filling those vectors. SetUp
 * overrides the basic settings with a glue height of -1.5. TearDown restores the saved settings
 * and clears the feeder source, leaving the shared machine as each test found it. Feeder builds
 * rows for those vectors.
 */
#pragma once
// A part list's logic over a small job, with feeders the test sets.
#include <gtest/gtest.h>

#include "core/Machine.h"
#include "JobFixtures.h"
#include "core/MachineState.h"
#include "job/FeederView.h"
#include "job/PartListLogic.h"
#include "platform/MessageService.h"
#include "settings/SettingsStores.h"
#include "support/PartListHooks.h"

namespace smt::job::testing {

// Fills 30 empty cells, then the chosen ones. The images follow the leading "Yes": camera "Yes/1"
// gives 1, while the default "No/-" gives 0 for the camera and 4 for fly. The height must parse as
// a number.
inline FeederRowView Feeder(const std::string& number, const std::string& value, const std::string& head = "1",
                            const std::string& camera = "No/-", const std::string& fly = "No/-",
                            const std::string& package = "0603", const std::string& height = "0") {
  FeederRowView f;
  f.cells.assign(30, "");
  f.cells[0] = number;
  f.cells[2] = package;
  f.cells[3] = value;
  f.cells[8] = height;
  f.height = std::stod(height);
  f.cells[10] = head;
  f.cells[12] = camera;
  f.cells[13] = fly;
  f.cameraImage = camera.rfind("Yes", 0) == 0 ? 1 : 0;
  f.flyImage = fly.rfind("Yes", 0) == 0 ? 2 : 4;
  return f;
}

class PartListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    smt::CurrentMachine().machineType = 0;
    smt::testing::FillPartListHooks(logic);
    // A fixed stamp keeps text that contains the time comparable.
    logic.timeStamp = [] { return std::string("2024-3-5  9:7:2"); };
    // The dispensing height the dispensing rows take.
    smt::settings::BasicSettings basic = *savedBasic;
    basic.m_Z_DropsGlueToPCBHeight = -1.5;
    smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetBasic(basic);
    FeederSourceOf(smt::CurrentMachine()).listRows = [this] { return feeders; };
    // An empty group stands for the feeder list itself unless separateGroup is set, which lets a
    // test give an empty group.
    FeederSourceOf(smt::CurrentMachine()).groupRows = [this] { return group.empty() && !separateGroup ? feeders : group; };
  }
  void TearDown() override {
    FeederSourceOf(smt::CurrentMachine()) = {};
    smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.SetBasic(*savedBasic);
  }
  // n placement rows with feeders W1.. and names R1..
  void Rows(int n) {
    job.placementRows.clear();
    for (int i = 0; i < n; ++i) {
      auto r = Placement(i + 1, i, i, "0", "R" + std::to_string(i + 1));
      // Cell 9 of row i+1 gets feeder W(i+1): Rows(2) gives R1 with W1 and R2 with W2.
      SetShownPlacementCell(r.record, 9, "W" + std::to_string(i + 1));
      job.placementRows.push_back(r);
    }
  }
  // Any kind other than placement or dispensing reads the drill rows.
  std::vector<std::string> Column(RowKind k, int c) {
    std::vector<std::string> out;
    if (k == RowKind::Placement)
      for (auto& r : logic.PlacementRows()) out.push_back(r.Cell(c));
    else if (k == RowKind::Dispense)
      for (auto& r : logic.DispenseRows()) out.push_back(r.Cell(c));
    else
      for (auto& r : logic.DrillRows()) out.push_back(r.Cell(c));
    return out;
  }
  std::vector<std::string> Texts() { return messages.service.Texts(); }

  JobModel job;
  PartListLogic logic{smt::CurrentMachine(), job};
  // The machine type the logic reads (the machine's).
  std::atomic<int>& type = smt::CurrentMachine().machineType;
  // This is taken at construction, before SetUp replaces the settings, so TearDown restores the
  // values from before the test.
  const std::shared_ptr<const smt::settings::BasicSettings> savedBasic =
      smt::settings::SettingsStores::Of(smt::CurrentMachine()).machine.Basic();
  std::vector<FeederRowView> feeders;
  std::vector<FeederRowView> group;
  bool separateGroup = false;
  smt::platform::ScopedRecordingMessages messages;
};

}  // namespace smt::job::testing
