// The window's texts read through the language place the shell sets: each
// text comes from the language file of the place set last, also after a
// switch back and forth, and the built-in text stands where the file has
// none.
#include <gtest/gtest.h>

#include "platform/RefusalTexts.h"
#include "support/TempDir.h"

namespace {

struct PlaceCase {
  const char* name;
  const char* language;  // the file written in each folder
  const char* section;
  const char* key;
  bool common;           // CommonText (section [CommonConfig]) or WindowText
};

class WindowTextPlace : public ::testing::TestWithParam<PlaceCase> {
 protected:
  ~WindowTextPlace() override { smt::platform::SetRefusalLanguage(".", "Chinese"); }
  std::string Read(const PlaceCase& c, const std::string& builtIn) {
    return c.common ? smt::platform::CommonText(c.key, builtIn) : smt::platform::WindowText(c.section, c.key, builtIn);
  }
};

TEST_P(WindowTextPlace, EachSwitchReadsTheFileOfTheNewPlace) {
  const PlaceCase& c = GetParam();
  smt::test::TempDir first, second, bare;
  const std::string file = std::string(c.language) + ".ini";
  first.Write(file, std::string("[") + c.section + "]\r\n" + c.key + "=first\r\n");
  second.Write(file, std::string("[") + c.section + "]\r\n" + c.key + "=second\r\n");
  bare.Write(file, "[OtherConfig]\r\nOther.c_Key=other\r\n");

  smt::platform::SetRefusalLanguage(first.str(), c.language);
  EXPECT_EQ(Read(c, "built-in"), "first");
  EXPECT_EQ(Read(c, "built-in"), "first");  // read again: the same text
  smt::platform::SetRefusalLanguage(second.str(), c.language);
  EXPECT_EQ(Read(c, "built-in"), "second");
  smt::platform::SetRefusalLanguage(bare.str(), c.language);
  EXPECT_EQ(Read(c, "built-in"), "built-in");
  EXPECT_EQ(Read(c, "another built-in"), "another built-in");  // each caller's own built-in text
  smt::platform::SetRefusalLanguage(first.str(), c.language);
  EXPECT_EQ(Read(c, "built-in"), "first");
  // The same folder in another language: that language's file.
  smt::platform::SetRefusalLanguage(first.str(), "Klingon");
  EXPECT_EQ(Read(c, "built-in"), "built-in");
}

INSTANTIATE_TEST_SUITE_P(Table, WindowTextPlace,
                         ::testing::Values(PlaceCase{"CommonYes", "English", "CommonConfig", "Common.c_CellYes", true},
                                           PlaceCase{"CommonNo", "German", "CommonConfig", "Common.c_CellNo", true},
                                           PlaceCase{"RunMessage", "English", "RunMessagesConfig",
                                                     "RunMessages.c_FeedTimeOut", false},
                                           PlaceCase{"CommonThroughWindowText", "German", "CommonConfig",
                                                     "Common.c_CellYes", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
