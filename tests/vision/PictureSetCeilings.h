#pragma once
// Ceilings of the looks found wrong on the real picture sets, per set, what
// is in view, type, colour reversal, package and threshold class (keys as
// PictureSetTablesTest prints them). A count above its ceiling fails the
// test; a key not listed has the ceiling 0. Lower a ceiling when the test
// says it can be; never raise one.
namespace visiontest {

struct WrongCeiling {
  const char* key;
  int ceiling;
};

inline constexpr WrongCeiling kWrongCeilings[] = {
    {"bottom-analog|part|00|as set|size|fixed", 0},
    {"bottom-analog|part|01|as set|size|fixed", 0},
    {"bottom-analog|part|02|as set|size|fixed", 0},
    {"bottom-analog|part|05|as set|size|fixed", 0},
    {"bottom-analog|part|06|as set|size|fixed", 0},
    {"bottom-analog|part|10|reversed|size|fixed", 0},
    {"bottom-grey-nozzle|part|11|as set|size|fixed", 0},
    {"bottom-pink-ground|part|05|as set|size|fixed", 0},
    {"bottom-pink-ground|part|06|as set|size|fixed", 0},
    {"bottom-rotations|part|11|reversed|size|fixed", 0},
};

}  // namespace visiontest
