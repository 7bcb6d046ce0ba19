// Every text field of every editor whose text goes into a cell of a
// separated file (the job and its side files, the library list files, the
// feeder file and its CSV), driven on the real shell: into each the operator
// types a text holding a TAB, a line end, a double quote and a comma, and
// presses OK. Each is either refused at OK with a message naming the field
// (and nothing of it is kept), or kept whole: the job is saved, the program
// started again on its files, and the rows it reads are the rows it held,
// the typed text one cell of them.
#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <string>
#include <vector>

#include "ModalSteps.h"
#include "ShellFixture.h"
#include "app/CommandIds.h"
#include "app/DemoWorkdir.h"
#include "core/Machine.h"
#include "feeder/CDialogFeedEdit.h"
#include "feeder/CDialogFeedGroup.h"
#include "feeder/CDialogFeedList.h"
#include "job/CDialogDropDownParameter.h"
#include "job/CDialogPCBEdit.h"
#include "job/CDialogPartList.h"
#include "job/CSMTDoc.h"
#include "job/JobFile.h"
#include "library/CDialogMarkList.h"
#include "library/CDialogNozzleList.h"
#include "library/CDialogPackList.h"
#include "library/LibraryLists.h"
#include "platform/RangeRefusal.h"
#include "platform/TextFieldCheck.h"
#include "settings/CDialogSpeedTemplate.h"
#include "vision/CDialogCameraList.h"

namespace {

namespace cmd = smt::app::cmd;
using smt::test::ModalStep;
using smt::test::RunWithModalSteps;

QAbstractButton* OkOf(QDialog& d) {
  for (auto* box : d.findChildren<QDialogButtonBox*>())
    for (auto* b : box->buttons())
      if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) return b;
  for (const char* t : {"OK", "确定", "确  定"})
    for (auto* b : d.findChildren<QPushButton*>())
      if (b->text() == QString::fromUtf8(t)) return b;
  return nullptr;
}

void ClickOk(QDialog& d) {
  if (QAbstractButton* ok = OkOf(d)) ok->click();
  else ADD_FAILURE() << "no OK in " << d.metaObject()->className();
}

QWidget* FieldOf(QDialog& d, const std::string& name) {
  for (QWidget* w : d.findChildren<QWidget*>(QString::fromStdString(name)))
    if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w)) return w;
  return nullptr;
}

void SetFieldText(QWidget* w, const std::string& text) {
  const QString t = QString::fromStdString(text);
  if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(t);
  if (auto* c = qobject_cast<QComboBox*>(w)) c->setEditText(t);
}

// One editor: how the operator reaches it (`open`, then `outer` on the list
// dialog it opens from, if any, which opens the editor and confirms the
// list after it), its text fields (object names) and how its typing is
// committed (OK unless said otherwise).
struct EditorCase {
  const char* name;
  std::function<void(CMainFrame&)> open;
  std::function<void(QDialog&)> outer;  // empty: `open` opens the editor itself
  std::vector<std::string> fields;
  // `said` tells whether a message came since the typing (a refusal).
  std::function<void(QDialog&, const std::string& field, const std::function<bool()>& said)> commit = {};
  // Typed first (a fresh name the editor's OK needs).
  std::vector<std::pair<const char*, const char*>> before = {};
  int machineType = 2;
};

template <class Dialog>
std::function<void(QDialog&)> On(std::function<void(Dialog&)> act) {
  return [act](QDialog& d) {
    if (auto* x = qobject_cast<Dialog*>(&d)) act(*x);
    else ADD_FAILURE() << "expected " << Dialog::staticMetaObject.className() << ", found " << d.metaObject()->className();
  };
}

// Every row the program holds that goes to a separated file, as the file
// gets it: the job's lines and its side files' lines, then each list file's
// rows, each led by where it comes from.
std::vector<std::string> HeldRows(CMainFrame& f) {
  std::vector<std::string> rows;
  auto c = f.view()->document()->Job().ToContent(smt::CurrentMachine().machineType);
  rows.push_back("job\t" + c.curPcbName);
  for (const auto& l : c.pcbLines) rows.push_back("job\t" + l);
  if (c.dispenseLines)
    for (const auto& l : *c.dispenseLines) rows.push_back("dispensing\t" + l);
  if (c.drillLines)
    for (const auto& l : *c.drillLines) rows.push_back("drill\t" + l);
  for (const auto& info : smt::library::ListFiles())
    for (const auto& r : f.Lists().RowTexts(info.id)) rows.push_back(std::string(info.name) + "\t" + r);
  return rows;
}

// Whether `text` is one whole cell (TAB to TAB) of one of the rows.
bool IsCellOf(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& r : rows) {
    size_t start = 0;
    for (;;) {
      const size_t tab = r.find('\t', start);
      if (r.substr(start, tab == std::string::npos ? std::string::npos : tab - start) == text) return true;
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
  }
  return false;
}

bool Holds(const std::vector<std::string>& rows, const std::string& text) {
  for (const auto& r : rows)
    if (r.find(text) != std::string::npos) return true;
  return false;
}

class TextFieldCell : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    ASSERT_EQ(PrepareAsScriptsRun(), "");
  }

  CMainFrame& StartOn(int machineType) {
    smt::platform::SettingsSection(smt::platform::ConfigPath(dir.str()), "MachineSetConfig")
        .WriteInt("MachineSet", machineType);
    smt::platform::SettingsSection(smt::platform::ConfigPath(dir.str()), "LanguageSetConfig")
        .WriteText("LanguageSet", "English");
    smt::platform::ClearProfileCache();
    CMainFrame& f = Start();
    EXPECT_TRUE(f.view()->document()->OnOpenDocument(dir / smt::app::kDemoJobName));
    return f;
  }

  CMainFrame& Restart(int machineType) {
    app->ExitInstance();
    app.reset();
    return StartOn(machineType);
  }

  // What became of one text typed into one field.
  struct Outcome {
    bool reached = false;
    bool refused = false;
    std::string said;   // the first message, if any
    std::string label;  // the field's label
    std::string held;   // the text the field held when OK was pressed
  };

  Outcome TypeAndCommit(CMainFrame& f, const EditorCase& c, const std::string& field, const std::string& text) {
    Outcome out;
    const ModalStep editor = [&](QWidget& w) {
      auto& d = static_cast<QDialog&>(w);
      for (const auto& [name, value] : c.before)
        if (QWidget* b = FieldOf(d, name)) SetFieldText(b, std::string(value) + std::to_string(++fresh_));
      QWidget* box = FieldOf(d, field);
      if (!box) {
        ADD_FAILURE() << c.name << ": no field " << field;
        d.reject();
        return;
      }
      out.reached = true;
      out.label = smt::platform::FieldLabelOf(box);
      SetFieldText(box, text);
      out.held = smt::platform::FieldText(box);
      messages.service.Clear();
      if (c.commit) c.commit(d, field, [this] { return !messages.service.Texts().empty(); });
      else ClickOk(d);
      QApplication::processEvents();
      const auto said = messages.service.Texts();
      if (!said.empty()) out.said = said.front();
      out.refused = d.isVisible();
      if (d.isVisible()) d.reject();
    };
    std::vector<ModalStep> steps;
    if (c.outer) steps.push_back([&](QWidget& w) { c.outer(static_cast<QDialog&>(w)); });
    steps.push_back(editor);
    RunWithModalSteps([&] { c.open(f); }, steps, std::chrono::seconds(30));
    return out;
  }

  void Walk(const std::vector<EditorCase>& cases, int machineType) {
    CMainFrame* f = &StartOn(machineType);
    const std::pair<char, const char*> chars[] = {{'\t', "a TAB"}, {'\n', "a line end"}, {'"', "a double quote"},
                                                  {',', "a comma"}};
    std::string report;
    for (const EditorCase& c : cases)
      for (const std::string& field : c.fields)
        for (const auto& [ch, what] : chars) {
          SCOPED_TRACE(std::string(c.name) + ", field " + field + ", " + what);
          const std::string typed = "Q" + std::to_string(++fresh_) + ch + "Z";
          const auto before = HeldRows(*f);
          const Outcome o = TypeAndCommit(*f, c, field, typed);
          ASSERT_TRUE(o.reached) << "the editor did not open";
          ASSERT_FALSE(o.label.empty()) << "the field has no label";
          // A field may hold less than was put in it (a line edit keeps one line).
          const std::string& text = o.held;
          if (text.find(ch) == std::string::npos) {
            // Nothing to keep or refuse: the field takes no such character.
            EXPECT_FALSE(o.refused) << o.said;
            report += std::string(c.name) + " / " + o.label + " / " + what + ": not taken by the field\n";
            continue;
          }
          if (o.refused) {
            // Refused at OK: the message names the field and the character,
            // and nothing of the text is kept.
            EXPECT_EQ(o.said, smt::platform::CellTextRefusalText(o.label, ch));
            EXPECT_FALSE(Holds(HeldRows(*f), text)) << "the refused text was kept";
            report += std::string(c.name) + " / " + o.label + " / " + what + ": refused\n";
            continue;
          }
          // Kept: it must come back whole after a save and a new start.
          EXPECT_EQ(o.said, "") << "accepted with a message";
          EXPECT_TRUE(ch != '\t' && ch != '\n') << "a separator was taken into a cell";
          messages.service.Clear();
          f->Action(cmd::kFileSave)->trigger();
          QApplication::processEvents();
          EXPECT_TRUE(messages.service.Texts().empty())
              << "the save said: " << (messages.service.Texts().empty() ? "" : messages.service.Texts()[0]);
          const auto held = HeldRows(*f);
          EXPECT_NE(held, before) << "OK kept nothing";
          EXPECT_TRUE(IsCellOf(held, text)) << "the text is not one cell of the rows held";
          f = &Restart(machineType);
          const auto read = HeldRows(*f);
          EXPECT_EQ(read, held) << "the files reopen to other rows";
          EXPECT_TRUE(IsCellOf(read, text)) << "the text is not one cell of the rows read back";
          report += std::string(c.name) + " / " + o.label + " / " + what + ": kept and read back whole\n";
        }
    std::printf("%s", report.c_str());
  }

  int fresh_ = 0;
};

std::function<void(CMainFrame&)> Command(int id) {
  return [id](CMainFrame& f) { f.view()->OnCommand(id); };
}

TEST_F(TextFieldCell, EveryTextFieldOfEveryEditorKeepsItsTextWholeOrRefusesItAtOk) {
  const std::vector<EditorCase> cases = {
      {"placement editor",
       [](CMainFrame& f) { f.view()->m_pPartList->OnListDoubleClick(smt::job::RowKind::Placement, 0); },
       {},
       {"c_1085", "c_1020", "c_1040", "c_1008"}},
      {"dispensing editor", [](CMainFrame& f) { f.view()->m_pPartList->OnMenuCommand(33296); }, {}, {"c_1133"}},
      // The name box is taken by the Edit button (OK renames nothing); the note by OK.
      {"PCB editor", [](CMainFrame& f) { f.view()->m_pPartList->OnCommand(104); }, {}, {"c_1092", "c_1093"},
       [](QDialog& d, const std::string& field, const std::function<bool()>& said) {
         if (field == "c_1092") {
           static_cast<CDialogPCBEdit&>(d).OnEditPcb();
           if (!said()) ClickOk(d);
         } else {
           ClickOk(d);
         }
       }},
      {"feeder editor",
       [](CMainFrame& f) {
         f.view()->m_pFeedList->SelectRow(0, true);
         f.view()->m_pFeedList->OnEditFeeder(false);
       },
       {},
       {"value"}},
      {"feeder groups", [](CMainFrame& f) { f.view()->m_pFeedList->OpenGroupManager(); }, {}, {"name", "description"},
       [](QDialog& d, const std::string& field, const std::function<bool()>& said) {
         // The description goes with a fresh group name.
         static int group = 0;
         if (field == "description") SetFieldText(FieldOf(d, "name"), "G" + std::to_string(++group));
         static_cast<CDialogFeedGroup&>(d).OnAdd();
         if (!said()) d.accept();
       }},
      {"nozzle editor", Command(cmd::kNozzleList), On<CDialogNozzleList>([](CDialogNozzleList& d) {
         d.OnSelectRow(0);
         d.OnModify();
         d.accept();
       }),
       {"note"}},
      {"package editor", Command(cmd::kPackData), On<CDialogPackList>([](CDialogPackList& d) {
         d.OnListClick(0);
         d.OnPackEdit();
         d.accept();
       }),
       {"name"}},
      {"mark editor", Command(cmd::kMarkData), On<CDialogMarkList>([](CDialogMarkList& d) {
         d.OnAdd();
         d.accept();
       }),
       {"name"}},
      {"camera editor", Command(cmd::kCameraList), On<CDialogCameraList>([](CDialogCameraList& d) {
         d.OnListClick(0);
         d.OnModifyCamera();
         d.OnOK();
       }),
       {"name"}},
      {"speed template", Command(cmd::kHighSpeedTemplate), {}, {"name"},
       [](QDialog& d, const std::string&, const std::function<bool()>& said) {
         static_cast<smt::settings::CDialogSpeedTemplate&>(d).OnAdd();
         if (!said()) d.accept();
       }},
      {"drop-down lists", Command(cmd::kOftenData), {}, {"c_1137"},
       [](QDialog& d, const std::string&, const std::function<bool()>& said) {
         static_cast<CDialogDropDownParameter&>(d).OnAddItem();
         if (!said()) ClickOk(d);
       }},
  };
  Walk(cases, 2);
}

// The drilling machine's drill editor.
TEST_F(TextFieldCell, DrillEditor) {
  Walk({{"drill editor", [](CMainFrame& f) { f.view()->m_pPartList->OnMenuCommand(33309); }, {}, {"c_1012"}}}, 9);
}

// The feeder value also goes to the CSV export (comma-separated, no
// quoting): a quote comes back whole through export and import; a comma is
// refused at the editor's OK, so no export is cut short by one.
TEST_F(TextFieldCell, AFeederValueGoesThroughTheCsvWhole) {
  CMainFrame& f = StartOn(2);
  const EditorCase c{"feeder editor",
                     [](CMainFrame& f) {
                       f.view()->m_pFeedList->SelectRow(0, true);
                       f.view()->m_pFeedList->OnEditFeeder(false);
                     },
                     {},
                     {"value"}};
  const Outcome comma = TypeAndCommit(f, c, "value", "10uF,16V");
  ASSERT_TRUE(comma.reached);
  EXPECT_TRUE(comma.refused);
  EXPECT_EQ(comma.said, smt::platform::CellTextRefusalText(comma.label, ','));
  const std::string value = "10uF \"X7R\"";
  const Outcome quote = TypeAndCommit(f, c, "value", value);
  ASSERT_FALSE(quote.refused) << quote.said;
  CDialogFeedList& list = *f.view()->m_pFeedList;
  ASSERT_FALSE(list.Shown().empty());
  EXPECT_EQ(list.Shown()[0].row.Cell(smt::feeder::kCellValue), value);
  const std::string csv = (dir / "feeders.csv").string();
  messages.service.Clear();
  list.ExportFeedCsvTo(csv);
  EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().front();
  list.ImportFeedCsvFrom(csv);
  EXPECT_TRUE(messages.service.Texts().empty()) << messages.service.Texts().front();
  bool found = false;
  for (const auto& shown : list.Shown()) found = found || shown.row.Cell(smt::feeder::kCellValue) == value;
  EXPECT_TRUE(found) << "the value did not come back whole from the CSV";
}

// The refusal in the window's language: the label and the character's name
// of that language.
TEST_F(TextFieldCell, TheRefusalSpeaksTheWindowsLanguage) {
  CMainFrame& f = StartOn(2);
  const EditorCase c{"placement editor",
                     [](CMainFrame& f) { f.view()->m_pPartList->OnListDoubleClick(smt::job::RowKind::Placement, 0); },
                     {},
                     {"c_1008"}};
  const std::pair<int, const char*> languages[] = {
      {cmd::kLanguageChinese, "制表符"}, {cmd::kLanguageEnglish, "a tab"}, {cmd::kLanguageGerman, "Tabulator"}};
  for (const auto& [language, tab] : languages) {
    SCOPED_TRACE(tab);
    f.Action(language)->trigger();
    const Outcome o = TypeAndCommit(f, c, "c_1008", "10\tuF");
    ASSERT_TRUE(o.refused);
    EXPECT_NE(o.said.find(o.label), std::string::npos) << o.said;
    EXPECT_NE(o.said.find(tab), std::string::npos) << o.said;
  }
}

}  // namespace
