// A placement run refuses to start while a part it centres by vision comes
// from a feeder whose package lacks its length or width: the refusal names
// the first such row's package, feeder and field, however many rows name
// the same feeders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Machine.h"
#include "feeder/FeederNames.h"
#include "feeder/FeederTable.h"
#include "run/PackageSizeCheck.h"
#include "run/RunServices.h"

namespace {

// Builds a full feeder row in which only the number, package, length, width and camera cell vary;
// a length or width of "0" is what the cases below treat as missing, and vision true writes
// "Yes/Camera 1" so the part is centred by the camera.
smt::feeder::FeederCells Feeder(const std::string& number, const std::string& package, const std::string& length,
                                const std::string& width, bool vision) {
  smt::feeder::FeederCells r;
  r[smt::feeder::kCellNumber] = number;
  r[smt::feeder::kCellPackage] = package;
  r[smt::feeder::kCellX] = "10";
  r[smt::feeder::kCellY] = "-20";
  r[smt::feeder::kCellLength] = length;
  r[smt::feeder::kCellWidth] = width;
  r[smt::feeder::kCellHeight] = "0.5";
  r[smt::feeder::kCellAngle] = "0";
  r[smt::feeder::kCellHead] = "1";
  r[smt::feeder::kCellVacuum] = "0";
  r[smt::feeder::kCellCamera] = vision ? "Yes/Camera 1" : "No/Camera 1";
  r[smt::feeder::kCellFly] = "No/60/80";
  r[smt::feeder::kCellFeedMode] = "集中飞达";
  r[smt::feeder::kCellFeedCoord] = "5";
  r[smt::feeder::kCellFeedCount] = "1";
  r[smt::feeder::kCellFeedTime] = "0";
  r[smt::feeder::kCellPickHeight] = "-5";
  r[smt::feeder::kCellQuantity] = "100";
  r[smt::feeder::kCellFeature] = "01:贴片电阻";
  return r;
}

// A placement row names only its feeder; place false writes "No" in placeWord, which the last case
// shows keeps the row out of the check.
smt::job::PlacementRecord Row(const std::string& feeder, bool place = true) {
  smt::job::PlacementRecord r;
  r.feeder = feeder;
  if (!place) r.placeWord = "No";
  return r;
}

// The expected refusal is the package-size template filled, in order, with the package, the feeder
// number and the missing field's text.
std::string Refusal(const std::string& package, const std::string& feeder, const smt::platform::SystemText& field) {
  return smt::platform::FillText(smt::run::kPackageSizeMissing.Text(), {package, feeder, field.Text()});
}

TEST(PackageSizeCheck, TheFirstRowWhoseFeederLacksASizeIsNamed) {
  smt::Machine machine;
  auto& table = smt::run::Feeders(machine);
  table.AddGroup("A", "");
  table.SetCurrentName("A");
  table.ShowGroupInList("A", smt::feeder::BuiltInNameTables(0));
  // W1 has both sizes, W2 lacks its width, W3 its length, and W4 both; W4 is not centred by
  // vision, so it never refuses.
  table.ReplaceCurrentRows({Feeder("W1", "0603", "1.6", "0.8", true), Feeder("W2", "0805", "2", "0", true),
                            Feeder("W3", "1206", "0", "1.6", true), Feeder("W4", "SOT23", "0", "0", false)},
                           std::vector<smt::feeder::TrayRecord>(4, smt::feeder::TrayRecord::Default()));
  struct Case {
    const char* name;
    std::vector<smt::job::PlacementRecord> rows;
    std::string refusal;
  };
  // W9 is in no feeder row and still gives no refusal; with W2 before W3 the width is named, with
  // W3 first its length is, and an unplaced W2 ahead of W3 is skipped.
  const std::vector<Case> cases = {
      {"sizes known, or no vision", {Row("W1"), Row("W4"), Row("W1"), Row("W9")}, ""},
      {"a width missing after many good rows", {Row("W1"), Row("W4"), Row("W1"), Row("W2"), Row("W3")},
       Refusal("0805", "W2", smt::run::kPackageWidth)},
      {"the first failing row counts", {Row("W1"), Row("W3"), Row("W2")}, Refusal("1206", "W3", smt::run::kPackageLength)},
      {"a row not placed is not looked at", {Row("W2", false), Row("W1"), Row("W3")},
       Refusal("1206", "W3", smt::run::kPackageLength)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(smt::run::PackageSizeRefusal(machine, c.rows), c.refusal);
  }
}

}  // namespace
