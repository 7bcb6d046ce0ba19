// Every text of the three language files, and the messages built from them
// that the program shows through its message service, in each language: no
// English or German text is empty or still Chinese, no message of the
// Chinese file is English, and the refusals, the lost link and the stopped
// run speak the window's language.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <QAction>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>

#include "ShellFixture.h"
#include "feeder/CDialogFeedList.h"
#include "app/CommandIds.h"
#include "job/RunTally.h"
#include "settings/DialogSupport.h"
#include "support/TempDir.h"
#include "link/LinkTexts.h"
#include "link/CmdSrv.h"
#include "platform/RefusalTexts.h"
#include "run/StrategySettings.h"
#include "link/MachineGuards.h"
#include "link/MotionCommands.h"
#include "run/FeederPickTarget.h"
#include "vision/TemplateOrigin.h"
#include "job/RunControl.h"
#include "platform/SystemText.h"
#include "feeder/FeederTestMotions.h"
#include "link/ReplyStatus.h"
#include "platform/FileFilter.h"
#include "platform/QtFileChooser.h"
#include "platform/WorkerThreads.h"

#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace {

namespace fs = std::filesystem;
using Texts = std::map<std::pair<std::string, std::string>, std::string>;

const char* const kLanguages[] = {"Chinese", "English", "German"};

bool HasChinese(const std::string& s) {
  // Ideographs and Chinese punctuation in UTF-8: lead bytes 0xE3 (U+3000..)
  // to 0xE9 (..U+9FFF), excluding the general punctuation block (0xE2).
  static const std::regex cjk("[\xE3-\xE9][\x80-\xBF][\x80-\xBF]");
  return std::regex_search(s, cjk);
}

// Every language fragment of the source tree, put together as the build does.
std::string Merged(const std::string& language) {
  std::vector<fs::path> parts;
  for (const auto& e : fs::directory_iterator(fs::path(SMT_SOURCE_DIR) / "resources" / "lang"))
    if (fs::exists(e.path() / (language + ".ini"))) parts.push_back(e.path() / (language + ".ini"));
  std::sort(parts.begin(), parts.end());
  std::string all;
  for (const auto& p : parts) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    all += ss.str();
    if (!all.empty() && all.back() != '\n') all += '\n';
  }
  return all;
}

Texts Parse(const std::string& file) {
  Texts t;
  std::istringstream in(file);
  std::string line, section;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (line[0] == '[') {
      section = line.substr(1, line.find(']') - 1);
      continue;
    }
    const auto eq = line.find('=');
    if (eq != std::string::npos) t[{section, line.substr(0, eq)}] = line.substr(eq + 1);
  }
  return t;
}

class MessageLanguageWalk : public ::testing::Test {
 protected:
  void SetUp() override {
    // A shell test before this one in the process closed its window, which
    // leaves the program shutting down (nothing is shown any more, every
    // question answers itself No) until a shell starts again: start afresh.
    smt::platform::WorkerThreads::Instance().ResetForTests();
    for (const char* l : kLanguages) {
      files[l] = Parse(Merged(l));
      dir.Write(std::string(l) + ".ini", Merged(l));
    }
  }
  void TearDown() override { smt::platform::SetRefusalLanguage(".", "Chinese"); }

  smt::test::TempDir dir;
  std::map<std::string, Texts> files;
};

// Every key any language has is in English and German with a text of its
// own language; the Chinese file's messages are Chinese (its missing keys
// fall back to the built-in Chinese texts).
TEST_F(MessageLanguageWalk, EveryTextOfTheLanguageFilesIsInItsLanguage) {
  std::set<std::pair<std::string, std::string>> keys;
  for (const auto& [l, t] : files)
    for (const auto& [k, v] : t) keys.insert(k);
  ASSERT_GT(keys.size(), 1000u) << "the language files were not found";
  std::string faults;
  for (const auto& k : keys) {
    const std::string where = "[" + k.first + "] " + k.second;
    for (const char* l : {"English", "German"}) {
      const auto it = files[l].find(k);
      if (it == files[l].end()) faults += std::string(l) + ": " + where + " is missing\n";
      else if (it->second.find_first_not_of(' ') == std::string::npos) faults += std::string(l) + ": " + where + " is empty\n";
      else if (HasChinese(it->second)) faults += std::string(l) + ": " + where + " is Chinese: " + it->second + "\n";
    }
    const auto zh = files["Chinese"].find(k);
    if (zh != files["Chinese"].end() && k.second.find("Message") != std::string::npos && !HasChinese(zh->second))
      faults += "Chinese: " + where + " is not Chinese: " + zh->second + "\n";
  }
  EXPECT_EQ(faults, "");
}

// The messages the link, the run and the strategy build from their parts,
// in each language: whole sentences of that language, with their figures.
TEST_F(MessageLanguageWalk, BuiltMessagesSpeakTheWindowsLanguage) {
  const std::map<std::string, std::vector<std::string>> words = {
      {"Chinese", {"连接已断开", "已被关闭", "不能用于机器类型", "抛料位置", "socket 地址错误"}},
      {"English", {"The link to the machine is lost: connect again.", "COM port /dev/ttyS0 was closed !",
                   "is not allowed on machine type 2", "Run stopped: 3 part(s) thrown at the throw position.",
                   "Socket address error"}},
      {"German", {"Verbindung zur Maschine ist unterbrochen", "COM-Port /dev/ttyS0 wurde geschlossen !",
                  "ist auf Maschinentyp 2 nicht erlaubt", "Lauf abgebrochen: 3 Bauteil(e)", "Socket-Adresse fehlerhaft"}}};
  for (const char* l : kLanguages) {
    SCOPED_TRACE(l);
    smt::platform::SetRefusalLanguage(dir.str(), l);
    smt::link::LinkTexts t;
    t.Load(dir.str(), l);
    const std::string lost = smt::platform::FillText(t.portClosed, {smt::platform::FillText(t.serialName, {"/dev/ttyS0"})}) +
                             "\r\n" + t.lostConnectAgain;
    // Run mode 10 belongs to the dispensing machine (type 4), not to type 2.
    const std::string refused = smt::run::MachineTypeRefusal(10, 0, 2);
    const std::string stopped = smt::platform::FillText(
        smt::platform::WindowText("SmtStrategyConfig", "SmtStrategy.c_StopThrown", "?"), {"3"});
    // The network link's own refusal, shown as it is when the board's
    // address cannot be used.
    smt::link::CmdSrv udp;
    EXPECT_FALSE(udp.Open("no address", 0));
    const std::string all = lost + "\n" + refused + "\n" + stopped + "\n" + udp.LastError();
    for (const std::string& w : words.at(l)) EXPECT_NE(all.find(w), std::string::npos) << w << " in\n" << all;
    // One stop, one word: the box of parts thrown at the stop and the run's
    // end line name the stopped run alike.
    const std::string endHead = smt::job::RunEndWords::Load(dir.str(), l).stopped;
    EXPECT_EQ(stopped.rfind(endHead, 0), 0u) << "the stop box says \"" << stopped << "\", the end line \"" << endHead << "\"";
    if (std::string(l) != "Chinese") {
      EXPECT_FALSE(HasChinese(all)) << all;
    } else {
      EXPECT_EQ(all.find("Run mode"), std::string::npos) << "a Chinese window's refusal has no English line: " << all;
    }
    for (const std::string* s : {&t.portGone, &t.portFailed, &t.portNotWatched, &t.netPortClosed, &t.netFailed,
                                 &t.sendFailed, &t.sendLinkDown, &t.replyTimeoutCode})
      EXPECT_NE(s->find("%1"), std::string::npos) << *s;
  }
}

// Every source file of the program below the shell and the platform.
std::vector<fs::path> SourceFiles() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(fs::path(SMT_SOURCE_DIR) / "src"))
    if (e.path().extension() == ".cpp" || e.path().extension() == ".h") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every text the code reads by section and key (the window's texts and the
// common ones) is in the three files, each in its own language: nothing the
// code shows falls back to the built-in Chinese text in another window.
TEST_F(MessageLanguageWalk, EveryTextTheCodeReadsIsInTheThreeFiles) {
  static const std::regex windowText(R"re(WindowText\(\s*"(\w+)",\s*"([\w.]+)")re");
  static const std::regex commonText(R"re(CommonText\(\s*"([\w.]+)")re");
  // The program's built-in messages: SystemText kName{"Section", "Key", ...}.
  static const std::regex systemText(R"re(SystemText\s+\w+\{\s*"(\w+)",\s*"([\w.]+)")re");
  std::set<std::pair<std::string, std::string>> used;
  for (const fs::path& p : SourceFiles()) {
    const std::string src = ReadAll(p);
    for (std::sregex_iterator it(src.begin(), src.end(), windowText), end; it != end; ++it)
      used.insert({(*it)[1], (*it)[2]});
    for (std::sregex_iterator it(src.begin(), src.end(), commonText), end; it != end; ++it)
      used.insert({"CommonConfig", (*it)[1]});
    for (std::sregex_iterator it(src.begin(), src.end(), systemText), end; it != end; ++it)
      used.insert({(*it)[1], (*it)[2]});
  }
  ASSERT_GT(used.size(), 80u) << "the sources were not found";
  std::string faults;
  for (const auto& k : used) {
    const std::string where = "[" + k.first + "] " + k.second;
    for (const char* l : kLanguages) {
      const auto it = files[l].find(k);
      if (it == files[l].end()) {
        faults += std::string(l) + ": " + where + " is missing\n";
        continue;
      }
      if (it->second.find_first_not_of(' ') == std::string::npos) faults += std::string(l) + ": " + where + " is empty\n";
      if (std::string(l) != "Chinese" && HasChinese(it->second)) faults += std::string(l) + ": " + where + " is Chinese\n";
    }
  }
  EXPECT_EQ(faults, "");
}

// No message, information line or refusal is written into the code as a
// text: each comes from the language files.
TEST_F(MessageLanguageWalk, NoMessageIsWrittenIntoTheCode) {
  static const std::regex literal(R"re((ShowMessage|InfoLine2?|AppendInfoLine2?)\(\s*(std::string\()?"[^"]*[A-Za-z\x80-\xFF])re");
  std::string faults;
  for (const fs::path& p : SourceFiles()) {
    if (p.parent_path().filename() == "platform") continue;
    const std::string src = ReadAll(p);
    for (std::sregex_iterator it(src.begin(), src.end(), literal), end; it != end; ++it) {
      const auto line = 1 + std::count(src.begin(), src.begin() + it->position(), '\n');
      faults += fs::relative(p, SMT_SOURCE_DIR).string() + ":" + std::to_string(line) + ": " + it->str() + "\n";
    }
  }
  EXPECT_EQ(faults, "");
}

// No message is kept in the code as a named text either: a constant whose
// text reads as a message (Chinese, or closing with "!" or "?", or naming an
// error, a time-out or a thing not found) is a SystemText, which reads the
// window's language where it is shown.
TEST_F(MessageLanguageWalk, NoMessageIsANamedTextInTheCode) {
  static const std::regex named(
      R"re((?:constexpr|static inline|static const|inline const)\s+(?:const\s+)?char\s*(?:const\s*)?\*?\s*(?:const\s+)?(\w+)(?:\[\])?\s*=\s*"((?:[^"\\]|\\.)*)")re");
  static const std::regex message(R"re((!|！|\?)\s*$|\b([Ee]rror|No Find|no find|time out|is busy)\b)re");
  // Texts that are no message or are read by key: log lines, the
  // missing-setting marker, stored cell values (their shown names come from
  // the files), the import dialog's file-type filters.
  static const std::set<std::string> notShown = {
      "kVisualTimesOut", "kVisualError", "kMissingSetting", "kPlatform1", "kPlatform2", "kTxtFilter", "kPikFilter",
      "kCsvFilter", "kMntFilter", "kPosFilter", "kPkpFilter", "k318Filter", "kTxtQt", "kPikQt", "kCsvQt", "kMntQt",
      "kPosQt", "kPkpQt", "k318Qt", "kTooManyFields",
      // the window title and a punctuation mark
      "kTitleChinese", "kFullStop",
      // built-in defaults of texts read by their keys
      "kNoCameraText", "kMarkSizeText", "kNoFrameText", "kMarkFailedText", "kMarkToleranceText", "kRunNotAvailable",
      "kRepairVacuumQuestion", "kRepairVisionQuestion"};
  std::string faults;
  for (const fs::path& p : SourceFiles()) {
    const std::string src = ReadAll(p);
    for (std::sregex_iterator it(src.begin(), src.end(), named), end; it != end; ++it) {
      const std::string name = (*it)[1], text = (*it)[2];
      if (notShown.count(name) || !(HasChinese(text) || std::regex_search(text, message))) continue;
      const auto line = 1 + std::count(src.begin(), src.begin() + it->position(), '\n');
      faults += fs::relative(p, SMT_SOURCE_DIR).string() + ":" + std::to_string(line) + ": " + name + " = \"" + text + "\"\n";
    }
  }
  EXPECT_EQ(faults, "");
}

// The built-in messages in each language: each read from its file, in that
// language (not the built-in text of another language).
TEST_F(MessageLanguageWalk, BuiltInMessagesSpeakTheWindowsLanguage) {
  const smt::platform::SystemText samples[] = {smt::link::kNotConnected, smt::link::kNotReset, smt::link::kRunning,
                                               smt::link::kXPosError, smt::run::kFeedIndexNoFind,
                                               smt::vision::kTemplateFailed, smt::job::kSmtThreadBusy};
  for (const char* l : kLanguages) {
    SCOPED_TRACE(l);
    smt::platform::SetRefusalLanguage(dir.str(), l);
    for (const auto& t : samples) {
      const std::string shown = t;
      const std::pair<std::string, std::string> where{t.section, t.key};
      EXPECT_EQ(shown, files[l][where]) << t.key;
      EXPECT_EQ(HasChinese(shown), std::string(l) == "Chinese") << shown;
    }
  }
}

// The board's status texts, the feeder's head-reach message and the file
// dialogs' type names, in each language: the file's text of that language,
// with the code and number filled in.
TEST_F(MessageLanguageWalk, BoardStatusFeederAndFilterTextsSpeakTheWindowsLanguage) {
  const std::map<std::string, std::vector<std::string>> words = {
      {"Chinese", {"Error-21 = Z2电机或传感器故障 !", "Error-41 = 机头板超时 !", "Error-?? = 错误代码 !", "A3 贴装头到料架位置错误 !",
                   "txt文件 (*.txt *.TXT)", "Error-3A = 电机或传感器故障 !"}},
      {"English", {"Error-21 = Z2 motor or sensor error !", "Error-41 = Head plate time out !", "Error-?? = The code error !",
                   "A3 To Feed Pos Error !", "TXT files (*.txt *.TXT)", "Error-3A = Motor or sensor fault !"}},
      {"German", {"Error-21 = Z2-Motor- oder Sensorfehler !", "Error-41 = Zeitüberschreitung der Kopfplatine !",
                  "Error-?? = Unbekannter Fehlercode !", "A3: Position Kopf zu Zuführung fehlerhaft !",
                  "TXT-Dateien (*.txt *.TXT)", "Error-3A = Motor- oder Sensorfehler !"}}};
  for (const char* l : kLanguages) {
    SCOPED_TRACE(l);
    smt::platform::SetRefusalLanguage(dir.str(), l);
    const std::vector<std::string> shown = {
        smt::link::DescribeReplyStatus(0x21).text, smt::link::DescribeReplyStatus(0x41).text,
        smt::link::DescribeReplyStatus(0x13).text,
        smt::platform::FillText(smt::feeder::kHeadNToFeedPosError.Text(), {"3"}),
        smt::platform::FileFilterForLanguage("txt文件 (*.txt *.TXT)", l), smt::link::BootReplyStatusText(0x3A)};
    EXPECT_EQ(shown, words.at(l));
    // Every status code the board sends reads a text of this language.
    for (int s = 1; s <= 0xFF; ++s) {
      const std::string t = smt::link::DescribeReplyStatus(static_cast<uint8_t>(s)).text;
      EXPECT_EQ(HasChinese(t), std::string(l) == "Chinese") << s << ": " << t;
      const std::string boot = smt::link::BootReplyStatusText(static_cast<uint8_t>(s));
      if (!boot.empty()) {
        EXPECT_EQ(HasChinese(boot), std::string(l) == "Chinese") << s << ": " << boot;
      }
    }
  }
}

// The question before a file is replaced, asked by the message service in
// the window's language; No brings the dialog back with the name the
// operator typed still in its box, and replaces nothing.
//
// The name is typed into the dialog's file-name box as the operator does.
// QFileDialog::selectFile leaves that box alone while it has the keyboard
// focus (not to overwrite what is being typed), and whether it has the
// focus when a test acts depends on whether the window system has made
// the dialog the active window yet, which an earlier dialog in the same
// process changes; with the box left empty, accept() takes the folder and
// opens it instead of closing.
TEST_F(MessageLanguageWalk, TheOverwriteQuestionSpeaksTheWindowsLanguage) {
  const std::map<std::string, std::string> words = {
      {"Chinese", "已存在"}, {"English", "already exists"}, {"German", "bereits vorhanden"}};
  // Each language's dialog is another dialog in this process: the second
  // and third are what a group run meets.
  for (const char* l : kLanguages) {
    SCOPED_TRACE(l);
    const std::string name = std::string("job-") + l + ".smt";
    dir.Write(name, "old");
    smt::platform::SetRefusalLanguage(dir.str(), l);
    smt::platform::ScopedRecordingMessages messages;
    messages.service.QueueAnswer(smt::platform::MsgAnswer::No);
    messages.service.QueueAnswer(smt::platform::MsgAnswer::Yes);
    // Only the chooser's own dialog: another test may have left one behind.
    std::set<QWidget*> before;
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<QFileDialog*>(w)) before.insert(w);
    // Each time the dialog is shown: the text its name box holds then.
    struct Shows : QObject {
      const std::set<QWidget*>* before = nullptr;
      std::vector<QString> boxAtShow;
      bool fresh = false;
      bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Show && qobject_cast<QFileDialog*>(o) && !before->count(static_cast<QWidget*>(o)))
          fresh = true;
        return false;
      }
    } shows;
    shows.before = &before;
    qApp->installEventFilter(&shows);
    int ticks = 0;
    QTimer accept;
    QObject::connect(&accept, &QTimer::timeout, [&] {
      QFileDialog* d = nullptr;
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* fd = qobject_cast<QFileDialog*>(w); fd && fd->isVisible() && !before.count(w)) d = fd;
      if (!d) return;
      // A dialog that keeps coming back or does not close ends the test,
      // never hangs it.
      if (shows.boxAtShow.size() > 3 || ++ticks > 100) return static_cast<QDialog*>(d)->reject();
      auto* box = d->findChild<QLineEdit*>("fileNameEdit");
      if (!box) return static_cast<QDialog*>(d)->reject();
      if (shows.fresh) {
        shows.fresh = false;
        shows.boxAtShow.push_back(box->text());
      }
      // Typed the first time only: the second time the name is still there.
      if (shows.boxAtShow.size() == 1) box->setText(QString::fromStdString(name));
      static_cast<QDialog*>(d)->accept();
    });
    accept.start(20);
    smt::platform::QtFileChooser chooser;
    smt::platform::FileRequest r;
    r.kind = smt::platform::FileChoice::Save;
    r.folder = dir.str();
    r.filter = "smt (*.smt)";
    const std::vector<std::string> chosen = chooser.Choose(nullptr, r);
    accept.stop();
    qApp->removeEventFilter(&shows);
    ASSERT_EQ(chosen.size(), 1u) << "dialog shown " << shows.boxAtShow.size() << " times, asked: "
                                 << messages.service.Texts().size();
    EXPECT_TRUE(fs::equivalent(chosen[0], dir / name)) << chosen[0];
    ASSERT_EQ(shows.boxAtShow.size(), 2u) << "No brings the dialog back";
    EXPECT_EQ(shows.boxAtShow[1].toStdString(), name) << "the dialog comes back with the name typed";
    EXPECT_EQ(ReadAll(dir / name), "old") << "the chooser replaces nothing itself";
    const std::vector<std::string> asked = messages.service.Texts();
    ASSERT_EQ(asked.size(), 2u);
    for (const std::string& q : asked) {
      EXPECT_NE(q.find(name), std::string::npos) << q;
      EXPECT_NE(q.find(words.at(l)), std::string::npos) << q;
      EXPECT_EQ(HasChinese(q), std::string(l) == "Chinese") << q;
    }
  }
}

// The messages the real shell shows, as its message service sees them, in
// each window language: each in the window's language and not empty; and
// the standard buttons of a question speak it too.
class ShellMessageWalk : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(PrepareAsScriptsRun(), "");
    for (const char* l : {"English", "German"}) {
      Texts t = Parse(Merged(l));
      for (auto& [k, v] : t) byLanguage[l].insert(v);
    }
  }

  // Why `text` is not a text of a `language` window ("" when it is).
  std::string Foreign(const std::string& language, const std::string& text) {
    if (text.find_first_not_of(" \r\n") == std::string::npos) return "empty";
    if (language == "Chinese") return HasChinese(text) ? "" : "not Chinese";
    if (HasChinese(text)) return "Chinese";
    // A whole text of the other language's file that this one does not share.
    const std::string other = language == "English" ? "German" : "English";
    for (const std::string& line : Lines(text))
      if (line.size() > 8 && byLanguage[other].count(line) && !byLanguage[language].count(line)) return other;
    return "";
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }

  std::map<std::string, std::set<std::string>> byLanguage;
};

TEST_F(ShellMessageWalk, EveryMessageSpeaksTheWindowsLanguage) {
  CMainFrame& f = Start();
  const std::pair<const char*, int> languages[] = {{"Chinese", smt::app::cmd::kLanguageChinese},
                                                   {"English", smt::app::cmd::kLanguageEnglish},
                                                   {"German", smt::app::cmd::kLanguageGerman}};
  const std::map<std::string, std::vector<std::string>> buttons = {
      {"Chinese", {"是", "否", "取消"}}, {"English", {"Yes", "No", "Cancel"}}, {"German", {"Ja", "Nein", "Abbrechen"}}};
  std::string faults;
  for (const auto& [language, command] : languages) {
    SCOPED_TRACE(language);
    f.Action(command)->trigger();
    messages.service.Clear();
    // A command this machine type does not have.
    smt::CurrentMachine().machineType = 2;
    f.Action(smt::app::cmd::kLampMachineSet)->trigger();
    // The guards of the settings dialogs: not connected, not homed, running.
    smt::Machine& m = smt::CurrentMachine();
    m.connected = false;
    smt::settings::CheckMachineReady(m);
    m.connected = true;
    m.resetDone = false;
    smt::settings::CheckMachineReady(m);
    m.resetDone = true;
    m.machineBusy = true;
    smt::settings::CheckMachineReady(m);
    m.machineBusy = false;
    m.connected = false;
    // The link's own guard, a built-in message of the code.
    smt::link::CheckMachineGuards(m);
    // The question at close, answered with Cancel.
    f.hasUnsavedChanges = [] { return true; };
    f.saveProject = [] { return true; };
    messages.service.QueueAnswer(smt::platform::MsgAnswer::Cancel);
    EXPECT_FALSE(f.OnClose());
    // The end line of a stopped run.
    smt::job::RunCounts c{4, 1, 1, 2, false, false, true};
    smt::platform::ShowMessage(smt::job::RunEndText(c, smt::job::RunEndWords::Load(dir.str(), language)));
    // The feeder list's CSV import refused for a cell that is no number:
    // the line, the field and the value named in the window's words.
    dir.Write("bad-feeders.csv", "header\r\nW1,part,0603,10k,ten,5\r\n");
    f.view()->m_pFeedList->ImportFeedCsvFrom((dir / "bad-feeders.csv").string());
    const std::vector<std::string> said = messages.service.Texts();
    EXPECT_EQ(said.size(), 8u);
    if (said.size() == 8u) {
      EXPECT_NE(said[7].find("ten"), std::string::npos) << said[7];
      EXPECT_NE(said[7].find("2"), std::string::npos) << said[7];
      if (std::string(language) != "English") {
        for (const char* english : {"line", "field", "not a usable number", "is empty"})
          EXPECT_EQ(said[7].find(english), std::string::npos) << english << " in " << said[7];
      }
    }
    // The file dialogs' file types: the job files of File > Open and Save
    // As, the feeder list's CSV files.
    files.chooser.Clear();
    f.Action(smt::app::cmd::kFileOpen)->trigger();
    f.view()->m_pFeedList->ImportFeedCsv();
    f.view()->m_pFeedList->ExportFeedCsv();
    const auto asked = files.chooser.Requests();
    EXPECT_EQ(asked.size(), 3u);
    for (const auto& r : asked) {
      if (const std::string why = Foreign(language, r.filter); !why.empty())
        faults += std::string(language) + " window, file type " + why + ": " + r.filter + "\n";
      if (std::string(language) == "German" && (r.filter.find(" files") != std::string::npos ||
                                                r.filter.find("Files") != std::string::npos))
        faults += std::string(language) + " window, English file type: " + r.filter + "\n";
    }
    for (const std::string& t : said)
      if (const std::string why = Foreign(language, t); !why.empty())
        faults += std::string(language) + " window, " + why + ": " + t + "\n";
    // A question's standard buttons, as the window shows them.
    QMessageBox box(QMessageBox::Question, "SMT", "?", QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    box.show();
    QStringList shown;
    for (QAbstractButton* b : box.buttons()) shown << b->text().remove('&');
    box.hide();
    for (const std::string& w : buttons.at(language))
      EXPECT_TRUE(shown.contains(QString::fromStdString(w))) << w << " among " << shown.join(", ").toStdString();
  }
  EXPECT_EQ(faults, "");
}

}  // namespace
