#pragma once
// Before a placement run starts: every part the run centres by vision must
// come from a feeder whose package has a length and a width, where its
// recognition type needs them (vision/RecognitionTypes.h NeedsPackageSize).
// Without them the recogniser cannot tell the part from one of its
// terminals, half its body or an empty nozzle, and refuses every look; the
// run would stop at the first such part with the machine half-way through
// the board. The operator is told the package, the feeder and the field.
#include <string>
#include <vector>

#include "feeder/FeederRecord.h"
#include "job/WorkRecords.h"
#include "platform/SystemText.h"

namespace smt {
class Machine;
}

namespace smt::run {

// Whether the feeder's parts are centred by a camera (over it or in
// flight), as the pick step reads its record.
bool FeederCentresByVision(const smt::feeder::FeederRecord& feeder);

// The refusal for the first placed row (place not "No") whose feeder in
// the current group centres by vision a package of a type that needs its
// size and lacks its length or width; empty when there is none.
std::string PackageSizeRefusal(smt::Machine& m, const std::vector<smt::job::PlacementRecord>& rows);

// The same over the machine's part list (read on the window thread).
std::string PackageSizeRefusal(smt::Machine& m);

// The refusal and the field names, in the window's language.
inline constexpr smt::platform::SystemText kPackageSizeMissing{
    "RunMessagesConfig", "RunMessages.c_PackageSizeMissing",
    "封装 \"%1\"（料架 \"%2\"）没有%3：视觉对中需要封装的长度和宽度，请在封装数据库中填写 !"};
inline constexpr smt::platform::SystemText kPackageLength{"RunMessagesConfig", "RunMessages.c_PackageLength", "长度"};
inline constexpr smt::platform::SystemText kPackageWidth{"RunMessagesConfig", "RunMessages.c_PackageWidth", "宽度"};

}  // namespace smt::run
