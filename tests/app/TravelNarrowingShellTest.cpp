// Narrowing the machine's travel in the basic settings while a detour bound
// lies beyond the new travel: OK names the kept value by its caption in the
// detour dialog (not its key) with the new range, and the operator may go
// back; at the next start the value outside the travel is named by its
// caption too, in one sentence of the window's language. And a switch of the machine type changes nothing of the job:
// a job just opened or saved opens another without the save question.
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <cstdio>
#include <filesystem>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "app/CommandIds.h"
#include "app/DemoWorkdir.h"
#include "core/Machine.h"
#include "job/CSMTDoc.h"
#include "platform/ReadRefusals.h"
#include "settings/TravelCaptions.h"

namespace {

namespace cmd = smt::app::cmd;
namespace fs = std::filesystem;
using smt::platform::MsgAnswer;
using smt::test::RunWithModalSteps;

class TravelNarrowing : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(PrepareAsScriptsRun(), "");
    const std::string config = smt::platform::ConfigPath(dir.str());
    smt::platform::SettingsSection basic(config, "SetBasicConfig");
    basic.WriteDouble("m_X_Limit", 1500);
    basic.WriteDouble("m_Y_Limit", -1200);
    basic.Flush();
    smt::platform::SettingsSection detour(config, "PositionLimitDetourConfig");
    detour.WriteInt("m_E_S_PositionLimitPositionDetour", 1);
    detour.WriteDouble("m_E_S_LessPosition_dX", 1400);
    detour.WriteDouble("m_E_S_LessPosition_dY", -300);
    detour.Flush();
    smt::platform::SettingsSection(config, "LanguageSetConfig").WriteText("LanguageSet", "English");
    smt::platform::ClearProfileCache();
    smt::platform::ForgetReadRefusals();
  }

  // Types the X travel into the basic settings and presses OK, answering
  // the question with `answer`; whether the dialog closed.
  bool SetXTravel(CMainFrame& f, const std::string& text, MsgAnswer answer) {
    bool closed = false;
    messages.service.QueueAnswer(answer);
    RunWithModalSteps([&] { f.view()->OnCommand(cmd::kSetBasic); },
                      {[&](QWidget& w) {
                        auto& d = static_cast<QDialog&>(w);
                        auto* e = d.findChild<QLineEdit*>("m_X_Limit");
                        if (!e) {
                          ADD_FAILURE() << "no X travel field";
                          d.reject();
                          return;
                        }
                        e->setText(QString::fromStdString(text));
                        d.accept();
                        QApplication::processEvents();
                        closed = !d.isVisible();
                        if (d.isVisible()) d.reject();
                      }},
                      std::chrono::seconds(30));
    return closed;
  }

  std::string XTravelOnFile() {
    smt::platform::ClearProfileCache();
    return Config("SetBasicConfig", "m_X_Limit");
  }
};

TEST_F(TravelNarrowing, OkNamesTheKeptValuesOutsideTheNewTravelAndTheOperatorMayGoBack) {
  CMainFrame& f = Start();
  QApplication::processEvents();
  messages.service.Clear();
  const std::string before = XTravelOnFile();

  // No: the dialog stays, nothing is saved.
  EXPECT_FALSE(SetXTravel(f, "1200", MsgAnswer::No));
  auto said = messages.service.Texts();
  ASSERT_EQ(said.size(), 1u);
  EXPECT_NE(said[0].find("South-east restricted zone: X >"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("1400"), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("-1200..1200"), std::string::npos) << said[0];
  EXPECT_EQ(said[0].find("m_E_S_LessPosition_dX"), std::string::npos) << "a key name: " << said[0];
  EXPECT_EQ(said[0].find("Y <"), std::string::npos) << "the Y bound fits: " << said[0];
  EXPECT_EQ(XTravelOnFile(), before);

  // Widening, or narrowing where everything still fits, asks nothing.
  messages.service.Clear();
  EXPECT_TRUE(SetXTravel(f, "1450", MsgAnswer::No));
  EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().front();

  // Yes: saved as typed.
  messages.service.Clear();
  EXPECT_TRUE(SetXTravel(f, "1200", MsgAnswer::Yes));
  EXPECT_EQ(messages.service.Texts().size(), 1u);
  EXPECT_EQ(std::stod(XTravelOnFile()), 1200);

  // At the next start the bound outside the travel is named by its caption,
  // with the range and the value used instead, in one sentence of the
  // window's language (no English left in the Chinese or German window).
  struct Language {
    const char* name;
    const char* caption;  // the bound as the detour dialog names it
    const char* words;
  };
  const Language languages[] = {
      {"Chinese", "东南位置受限绕行", "不是 -1200..1200 之间的数值，改用 0（文件保持不变）。"},
      {"English", "South-east restricted zone: X >",
       "is not a number in -1200..1200; 0 is used instead (the file is left as it is)."},
      {"German", "Gesperrter Bereich Südost", "ist keine Zahl im Bereich -1200..1200; stattdessen wird 0 verwendet (die Datei bleibt unverändert)."}};
  for (const Language& language : languages) {
    SCOPED_TRACE(language.name);
    app->ExitInstance();
    app.reset();
    smt::platform::SettingsSection(smt::platform::ConfigPath(dir.str()), "LanguageSetConfig")
        .WriteText("LanguageSet", language.name);
    smt::platform::ClearProfileCache();
    smt::platform::ForgetReadRefusals();
    messages.service.Clear();
    Start();
    QApplication::processEvents();
    said = messages.service.Texts();
    std::string told;
    for (const auto& s : said)
      if (s.find("m_E_S_LessPosition_dX") != std::string::npos) told = s;
    ASSERT_FALSE(told.empty()) << (said.empty() ? "nothing said" : said[0]);
    std::printf("%s\n", told.c_str());
    EXPECT_NE(told.find(language.caption), std::string::npos) << told;
    EXPECT_NE(told.find(language.words), std::string::npos) << told;
    if (std::string(language.name) == "English") continue;
    // The words of the message, without the paths and keys it names.
    std::string words = told;
    for (const std::string& named : {dir.str(), std::string("[PositionLimitDetourConfig] m_E_S_LessPosition_dX")})
      for (size_t at; (at = words.find(named)) != std::string::npos;) words.erase(at, named.size());
    for (const char* english : {"File", "is used", "uses", "number", "could not", "values", "the file"})
      EXPECT_EQ(words.find(english), std::string::npos) << english << " in " << told;
  }
}

// The stations' kept positions are named too, each by its dialog's caption.
TEST_F(TravelNarrowing, StationPositionsOutsideTheNewTravelAreNamed) {
  const std::string config = smt::platform::ConfigPath(dir.str());
  smt::platform::SettingsSection(config, "DippingStationConfig").WriteDouble("m_DippingStation_X", 900);
  smt::platform::SettingsSection(config, "LabelingSetConfig").WriteDouble("m_ThimbleY", -700);
  smt::platform::ClearProfileCache();
  CMainFrame& f = Start();
  QApplication::processEvents();
  messages.service.Clear();
  bool closed = false;
  messages.service.QueueAnswer(MsgAnswer::No);
  RunWithModalSteps([&] { f.view()->OnCommand(cmd::kSetBasic); },
                    {[&](QWidget& w) {
                      auto& d = static_cast<QDialog&>(w);
                      d.findChild<QLineEdit*>("m_X_Limit")->setText("850");
                      d.findChild<QLineEdit*>("m_Y_Limit")->setText("-650");
                      d.accept();
                      QApplication::processEvents();
                      closed = !d.isVisible();
                      if (d.isVisible()) d.reject();
                    }},
                    std::chrono::seconds(30));
  EXPECT_FALSE(closed);
  const auto said = messages.service.Texts();
  ASSERT_EQ(said.size(), 1u);
  for (const auto& [section, key] : {std::pair{"DippingStationConfig", "m_DippingStation_X"},
                                     std::pair{"LabelingSetConfig", "m_ThimbleY"},
                                     std::pair{"PositionLimitDetourConfig", "m_E_S_LessPosition_dX"}}) {
    const std::string caption = smt::settings::TravelKeyCaption(section, key);
    EXPECT_NE(caption, key);
    EXPECT_NE(said[0].find(caption), std::string::npos) << caption << " in " << said[0];
    EXPECT_EQ(said[0].find(key), std::string::npos) << said[0];
  }
  std::printf("%s\n", said[0].c_str());
}

// Every switch of the machine type from the demo machine's, after the job
// was opened and after it was saved: Open asks nothing.
TEST_F(TravelNarrowing, AMachineTypeSwitchLeavesASavedJobUnchanged) {
  CMainFrame& f = Start();
  CSMTDoc& doc = *f.view()->document();
  const fs::path job = dir / smt::app::kDemoJobName;
  const int first = smt::CurrentMachine().machineType;
  for (int type = 0; type <= 10; ++type) {
    if (type == first) continue;
    for (bool save : {false, true}) {
      SCOPED_TRACE("to type " + std::to_string(type) + (save ? ", saved after the switch" : ", opened before"));
      f.OnMachineType(first);
      ASSERT_TRUE(doc.OnOpenDocument(job));
      f.OnMachineType(type);
      if (save) {
        messages.service.Clear();
        f.Action(cmd::kFileSave)->trigger();
      }
      messages.service.Clear();
      EXPECT_FALSE(doc.HasUnsavedChanges());
      files.chooser.QueueAnswer(job.string());
      f.Action(cmd::kFileOpen)->trigger();
      QApplication::processEvents();
      EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().front();
    }
  }
  f.OnMachineType(first);
}

}  // namespace
