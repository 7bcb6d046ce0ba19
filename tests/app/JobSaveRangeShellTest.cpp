// A job is never written in a form the program then refuses to open: a
// placement whose X lies beyond what the job file takes (here after merging
// a wide panel into one board) is refused at File > Save and Save As with a
// message naming the field and the range, the files on disk stay as they
// were, and the job stays open with its rows. Once the operator brings the
// rows back into range the save goes through and the job opens again. A
// file that cannot be written or put in place is named with the system's
// reason, whole in the window's language.
#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "ShellFixture.h"
#include "app/CommandIds.h"
#include "app/DemoWorkdir.h"
#include "job/CDialogPartList.h"
#include "job/CSMTDoc.h"
#include "job/JobFile.h"
#include "platform/FileIo.h"

namespace {

namespace fs = std::filesystem;
using smt::platform::MsgAnswer;

constexpr int kMergePanels = 33098;  // the part list's "merge panels" menu command

class JobSaveRange : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(PrepareAsScriptsRun(), "");
  }
};

TEST_F(JobSaveRange, AValueTheOpenWouldRefuseIsRefusedAtSaveAndNothingIsWritten) {
  CMainFrame& f = Start();
  CSMTDoc& doc = *f.view()->document();
  CDialogPartList& list = *f.view()->m_pPartList;
  const fs::path job = dir / smt::app::kDemoJobName;
  ASSERT_TRUE(doc.OnOpenDocument(job));
  const std::string before = dir.Read(smt::app::kDemoJobName);

  // A panel of ten boards 4000 mm apart, merged into one board: its last
  // copies lie at X 36,000 mm and more.
  auto* board = list.Job().pcbs.Current();
  ASSERT_NE(board, nullptr);
  board->m_nRows = 1;
  board->m_nCols = 10;
  board->m_dColSpace = 4000;
  board->m_PanelGrid = smt::job::FullPanelGrid(1, 10);
  messages.service.QueueAnswer(MsgAnswer::Yes);
  list.OnMenuCommand(kMergePanels);
  ASSERT_EQ(list.Job().placementRows.size(), 40u);
  const auto rows = list.Job().placementRows;

  struct Case {
    const char* what;
    std::function<void()> save;
    fs::path written;
  } cases[] = {
      {"File > Save", [&] { f.Action(smt::app::cmd::kFileSave)->trigger(); }, job},
      {"File > Save As",
       [&] {
         files.chooser.QueueAnswer((dir / "wide.smt").string());
         f.Action(smt::app::cmd::kFileSaveAs)->trigger();
       },
       dir / "wide.smt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    messages.service.Clear();
    c.save();
    QApplication::processEvents();
    const auto said = messages.service.Texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find("“X”"), std::string::npos) << said[0];
    EXPECT_NE(said[0].find("-10000..10000"), std::string::npos) << said[0];
    EXPECT_EQ(dir.Read(smt::app::kDemoJobName), before) << "the job file on disk is not touched";
    EXPECT_FALSE(fs::exists(dir / "wide.smt"));
    EXPECT_EQ(doc.PathName(), job);
    EXPECT_EQ(list.Job().placementRows, rows) << "the job keeps its rows";
  }

  // The refusal in each window's language, whole: no English sentence in
  // the Chinese or German window.
  const std::pair<int, const char*> languages[] = {{smt::app::cmd::kLanguageEnglish, "is not a number in"},
                                                   {smt::app::cmd::kLanguageGerman, "ist keine Zahl im Bereich"},
                                                   {smt::app::cmd::kLanguageChinese, "不是 -10000..10000 之间的数值"}};
  for (const auto& [command, words] : languages) {
    SCOPED_TRACE(words);
    f.Action(command)->trigger();
    messages.service.Clear();
    f.Action(smt::app::cmd::kFileSave)->trigger();
    const auto said = messages.service.Texts();
    ASSERT_EQ(said.size(), 1u);
    EXPECT_NE(said[0].find(words), std::string::npos) << said[0];
    if (command != smt::app::cmd::kLanguageEnglish) {
      for (const char* english : {"is not", "field", "line", "board", "File"})
        EXPECT_EQ(said[0].find(english), std::string::npos) << english << " in " << said[0];
    }
  }

  // Brought back within range, the save goes through and opens again.
  for (auto& r : list.Job().placementRows) smt::job::SetShownPlacementCell(r.record, smt::job::kSmtX, "100.0000");
  messages.service.Clear();
  f.Action(smt::app::cmd::kFileSave)->trigger();
  EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().size();
  EXPECT_NE(dir.Read(smt::app::kDemoJobName), before);
  ASSERT_TRUE(doc.OnOpenDocument(job)) << (messages.service.Texts().empty() ? "" : messages.service.Texts()[0]);
  EXPECT_EQ(list.Job().placementRows.size(), 40u);
}

// A save whose file cannot be written or put in place is refused naming
// the file and the system's reason, whole in the window's language; the
// job on disk stays as it was.
TEST_F(JobSaveRange, AFileThatCannotBeWrittenIsNamedInTheWindowsLanguage) {
  CMainFrame& f = Start();
  CSMTDoc& doc = *f.view()->document();
  const fs::path job = dir / smt::app::kDemoJobName;
  ASSERT_TRUE(doc.OnOpenDocument(job));
  const std::string before = dir.Read(smt::app::kDemoJobName);
  const fs::path taken = dir / "taken.smt";
  fs::create_directories(taken / "inside");

  struct Case {
    const char* what;
    std::function<void()> save;
    fs::path named;
    const char* words[3];  // English, German, Chinese
  };
  const Case cases[] = {
      {"its temporary name taken by a folder",
       [&] {
         fs::create_directories(smt::platform::TemporaryPathOf(job));
         f.Action(smt::app::cmd::kFileSave)->trigger();
       },
       job,
       {"cannot be written: a folder of that name is in the way",
        "kann nicht geschrieben werden: ein Ordner dieses Namens steht im Weg", "无法写入：已有同名的文件夹"}},
      {"saved as the name of a folder",
       [&] {
         files.chooser.QueueAnswer(taken.string());
         messages.service.QueueAnswer(MsgAnswer::Yes);
         f.Action(smt::app::cmd::kFileSaveAs)->trigger();
       },
       taken,
       {"cannot take the place of", "nicht ersetzen: ein Ordner dieses Namens steht im Weg", "无法替换"}},
  };
  const int languages[] = {smt::app::cmd::kLanguageEnglish, smt::app::cmd::kLanguageGerman,
                           smt::app::cmd::kLanguageChinese};
  for (const Case& c : cases) {
    for (int l = 0; l < 3; ++l) {
      SCOPED_TRACE(std::string(c.what) + ", " + c.words[l]);
      f.Action(languages[l])->trigger();
      messages.service.Clear();
      c.save();
      QApplication::processEvents();
      std::error_code ec;
      fs::remove_all(smt::platform::TemporaryPathOf(job), ec);
      const auto said = messages.service.Texts();
      ASSERT_FALSE(said.empty());
      const std::string& m = said.back();
      std::printf("%s\n", m.c_str());
      EXPECT_NE(m.find(c.words[l]), std::string::npos) << m;
      EXPECT_NE(m.find(c.named.string()), std::string::npos) << m;
      if (l != 0) {
        // The words of the message, without the paths it names.
        std::string words = m;
        const std::string folder = dir.path().string();
        for (size_t at; (at = words.find(folder)) != std::string::npos;) words.erase(at, folder.size());
        for (const char* english : {"cannot", "written", "place", "folder", "File", "disk", "(", "error"})
          EXPECT_EQ(words.find(english), std::string::npos) << english << " in " << m;
      }
      EXPECT_EQ(dir.Read(smt::app::kDemoJobName), before) << "the job file on disk is not touched";
      EXPECT_EQ(doc.PathName(), job);
      EXPECT_TRUE(fs::is_directory(taken / "inside"));
    }
  }
}

}  // namespace
