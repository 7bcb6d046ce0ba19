#include "run/PackageSizeCheck.h"

#include <cmath>

#include "feeder/FeederTable.h"
#include "job/PartListData.h"
#include "platform/GuiDispatcher.h"
#include "platform/RefusalTexts.h"
#include "run/RunServices.h"
#include "vision/RecognitionTypes.h"

namespace smt::run {

namespace {
bool HasSize(double mm) { return std::isfinite(mm) && mm > 0.0; }
}  // namespace

bool FeederCentresByVision(const smt::feeder::FeederRecord& f) {
  return (f.cameraNamed && f.visionOn) || (f.lightsNamed && f.flyingCentring);
}

std::string PackageSizeRefusal(smt::Machine& m, const std::vector<smt::job::PlacementRecord>& rows) {
  const smt::feeder::FeederTable& table = Feeders(m);
  for (const smt::job::PlacementRecord& r : rows) {
    if (r.placeWord.view() == "No") continue;
    const int at = table.FindCurrentRow(r.feeder.Text().str());
    if (at < 0) continue;  // the list's own check names a missing feeder
    const auto row = table.CurrentRow(at);
    if (!row || !row->Readable()) continue;  // refused with its field where it is picked
    const smt::feeder::FeederRecord& f = row->Record();
    if (!FeederCentresByVision(f) || !smt::vision::NeedsPackageSize(f.recognitionType)) continue;
    const bool length = HasSize(f.length), width = HasSize(f.width);
    if (length && width) continue;
    const std::string field = length ? kPackageWidth.Text() : kPackageLength.Text();
    return smt::platform::FillText(kPackageSizeMissing.Text(), {f.package, f.number, field});
  }
  return {};
}

std::string PackageSizeRefusal(smt::Machine& m) {
  std::vector<smt::job::PlacementRecord> rows;
  smt::platform::RunOnGui([&] {
    for (const auto& shown : PartList(m).job.placementRows) rows.push_back(shown.record);
  });
  return PackageSizeRefusal(m, rows);
}

}  // namespace smt::run
