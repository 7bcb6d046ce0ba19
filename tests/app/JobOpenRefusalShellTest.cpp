// A job whose cell does not read is refused at File > Open with the line,
// the field and what the cell held, in the window's language (Chinese,
// English, German): a placement X of "nan", "1e400" or "ten", a part count
// of 2e9 or a negative one. The job open before stays open.
#include <QApplication>
#include <cstdio>
#include <filesystem>

#include "ShellFixture.h"
#include "app/CommandIds.h"
#include "app/DemoWorkdir.h"
#include "core/Machine.h"
#include "job/CSMTDoc.h"
#include "job/JobFile.h"
#include "platform/FileCell.h"

namespace {

namespace cmd = smt::app::cmd;
namespace fs = std::filesystem;

std::string ReplaceCell(const std::string& line, size_t cell, const std::string& text) {
  std::vector<std::string_view> cells;
  smt::platform::SplitTabCellViews(line, cells);
  std::string out;
  for (size_t i = 0; i < cells.size(); ++i) out += (i == cell ? text : std::string(cells[i])) + '\t';
  return out;
}

class JobOpenRefusal : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(PrepareAsScriptsRun(), "");
  }
};

TEST_F(JobOpenRefusal, NamesLineFieldAndValueInTheWindowsLanguage) {
  CMainFrame& f = Start();
  CSMTDoc& doc = *f.view()->document();
  const fs::path good = dir / smt::app::kDemoJobName;
  const int type = smt::CurrentMachine().machineType;
  const smt::job::JobFileContent base = smt::job::ReadJobFiles(good, type);
  ASSERT_FALSE(base.pcbLines.empty());
  std::vector<std::string_view> header;
  smt::platform::SplitTabCellViews(base.pcbLines[0], header);
  ASSERT_GT(header.size(), 29u);
  // Board 1: its header line, its grid lines, then its first placement.
  const size_t firstPart = 1 + static_cast<size_t>(std::stoi(std::string(header[2])));
  ASSERT_LT(firstPart, base.pcbLines.size());
  const size_t countCell = header.size() - 1;

  struct Case {
    size_t line;  // 0-based among the job's lines
    size_t cell;
    std::string text;
    const char* field[3];  // Chinese, English, German
  };
  const Case cases[] = {
      {firstPart, 1, "nan", {"X坐标", "X", "X"}},
      {firstPart, 1, "1e400", {"X坐标", "X", "X"}},
      {firstPart, 1, "ten", {"X坐标", "X", "X"}},
      {0, countCell, "2e9", {"元件数量", "Part count", "Anzahl der Bauteile"}},
      {0, countCell, "-1", {"元件数量", "Part count", "Anzahl der Bauteile"}},
  };
  struct Language {
    int command;
    const char* lineWord;  // how the line is named, before its number
    const char* quote[2];
  };
  const Language languages[] = {{cmd::kLanguageChinese, "第 ", {"“", "”"}},
                                {cmd::kLanguageEnglish, "line ", {"\"", "\""}},
                                {cmd::kLanguageGerman, "Zeile ", {"„", "“"}}};
  ASSERT_TRUE(doc.OnOpenDocument(good));
  for (const Case& c : cases) {
    smt::job::JobFileContent bad = base;
    bad.pcbLines[c.line] = ReplaceCell(bad.pcbLines[c.line], c.cell, c.text);
    const fs::path path = dir / ("bad" + std::to_string(&c - cases) + ".smt");
    smt::job::WriteJobFiles(path, bad, type);
    for (size_t l = 0; l < 3; ++l) {
      const Language& lang = languages[l];
      SCOPED_TRACE(c.text + ", language " + std::to_string(l));
      f.Action(lang.command)->trigger();
      messages.service.Clear();
      files.chooser.QueueAnswer(path.string());
      f.Action(cmd::kFileOpen)->trigger();
      QApplication::processEvents();
      const auto said = messages.service.Texts();
      ASSERT_EQ(said.size(), 1u);
      const std::string& m = said[0];
      if (&c == cases || &c == cases + 3) std::printf("%s\n", m.c_str());
      EXPECT_NE(m.find(lang.lineWord + std::to_string(c.line + 1)), std::string::npos) << m;
      EXPECT_NE(m.find(std::string(lang.quote[0]) + c.text + lang.quote[1]), std::string::npos) << m;
      EXPECT_NE(m.find(c.field[l]), std::string::npos) << m;
      EXPECT_NE(m.find(path.filename().string()), std::string::npos) << m;
      EXPECT_EQ(doc.PathName(), good) << "the job open before stays open";
    }
  }

  // A cell of a side file: the refusal names the side file, its line and field.
  f.Action(cmd::kLanguageEnglish)->trigger();
  smt::job::JobFileContent bad = base;
  bad.dispenseLines = std::vector<std::string>{"1\t5\t-5\t-3\tYes\t", "2\tten\t-5\t-3\tYes\t"};
  const fs::path path = dir / "badside.smt";
  smt::job::WriteJobFiles(path, bad, type);
  messages.service.Clear();
  files.chooser.QueueAnswer(path.string());
  f.Action(cmd::kFileOpen)->trigger();
  QApplication::processEvents();
  const auto said = messages.service.Texts();
  ASSERT_EQ(said.size(), 1u);
  std::printf("%s\n", said[0].c_str());
  EXPECT_NE(said[0].find(smt::job::SideFilePath(path, ".dis").string()), std::string::npos) << said[0];
  EXPECT_NE(said[0].find("line 2, X holds \"ten\""), std::string::npos) << said[0];
  EXPECT_EQ(doc.PathName(), good);
}

}  // namespace
