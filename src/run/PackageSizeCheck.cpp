#include "run/PackageSizeCheck.h"

#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <utility>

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

namespace {

// The first refusal over the placement records `each` hands on in order.
// A feeder is read once, however many rows name it (a list of thousands of
// parts names a few dozen feeders).
template <class Each>
std::string FirstRefusal(smt::Machine& m, Each each) {
  const smt::feeder::FeederTable& table = Feeders(m);
  std::set<std::string, std::less<>> passed;
  std::string refusal;
  each([&](const smt::job::PlacementRecord& r) {
    if (r.placeWord.view() == "No") return true;
    std::string number = r.feeder.Text().str();
    if (passed.count(number)) return true;
    const int at = table.FindCurrentRow(number);
    std::optional<smt::feeder::FeederRow> unreadable;
    // A missing feeder is named by the list's own check, an unreadable one
    // refused with its field where it is picked.
    const auto f = at < 0 ? std::nullopt : table.CurrentRecord(at, unreadable);
    if (f && FeederCentresByVision(*f) && smt::vision::NeedsPackageSize(f->recognitionType)) {
      const bool length = HasSize(f->length), width = HasSize(f->width);
      if (!length || !width) {
        const std::string field = length ? kPackageWidth.Text() : kPackageLength.Text();
        refusal = smt::platform::FillText(kPackageSizeMissing.Text(), {f->package, f->number, field});
        return false;
      }
    }
    passed.insert(std::move(number));
    return true;
  });
  return refusal;
}

}  // namespace

std::string PackageSizeRefusal(smt::Machine& m, const std::vector<smt::job::PlacementRecord>& rows) {
  return FirstRefusal(m, [&](auto look) {
    for (const auto& r : rows)
      if (!look(r)) return;
  });
}

std::string PackageSizeRefusal(smt::Machine& m) {
  // Looked at where the list lives, without copying its rows.
  std::string refusal;
  smt::platform::RunOnGui([&] {
    refusal = FirstRefusal(m, [&](auto look) {
      for (const auto& shown : PartList(m).job.placementRows)
        if (!look(shown.record)) return;
    });
  });
  return refusal;
}

}  // namespace smt::run
