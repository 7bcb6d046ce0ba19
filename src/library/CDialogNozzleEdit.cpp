/*
 * Edits one nozzle-seat record in a modal dialog that works on the caller's NozzleEditFields
 * through the fields_ reference. The constructor loads the window texts, builds the form and jog
 * pad, then copies fields_ into the line edits. Capture buttons and the jog pad read the machine's
 * live axis positions and pulse settings to fill coordinates in millimetres. The unify check boxes
 * hand one column value to the caller through env_.setColumnValue. OK runs TryAccept, which writes
 * fields_ only after every check passes, so Cancel leaves the record unchanged; building_ mutes
 * check-box handling while the form is built or refilled.
 */
#include "library/CDialogNozzleEdit.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdlib>

#include "core/MachineState.h"
#include "library/FieldReader.h"
#include "library/LibraryRows.h"
#include "link/JogPad.h"
#include "link/LinkRuntime.h"
#include "platform/MessageService.h"
#include "platform/TextFieldCheck.h"
#include "platform/SettingsSection.h"
#include "settings/SettingsStores.h"
#include "platform/RefusalTexts.h"

using smt::library::CaptureMillimetres;
using smt::library::FieldReader;
using smt::library::NozzleEditFields;
using smt::platform::FormatDouble;
using smt::platform::FormatInt;
using smt::platform::ShowMessage;

namespace {

// Pairs a language-file key with the text used when the language file lacks that key.
struct TextKey {
  const char* key;
  const char* def;
};
// Every window text the dialog shows; LoadLanguage copies each into texts_, and a key missing here
// makes Text return an empty string.
const TextKey kTexts[] = {
    {"c_NozzleEdit", "吸嘴编辑"},
    {"c_NozzleNumber", "吸嘴编号"},
    {"c_Nozzle_X", "吸嘴 X 坐标"},
    {"c_Nozzle_Y", "吸嘴 Y 坐标"},
    {"c_Nozzle_Z", "吸嘴到吸料高度 - 统一"},
    {"c_Nozzle_X_Exit", "进出口 X 坐标"},
    {"c_Nozzle_Y_Exit", "进出口 Y 坐标"},
    {"c_Nozzle_Z_Exit", "吸嘴进出口Z高度 - 统一"},
    {"c_VacuumValue", "真空检测值 - 统一"},
    {"c_Note", "备  注"},
    {"c_IDOK", "确  定"},
    {"c_IDCANCEL", "取  消"},
    {"c_Message_01", "吸嘴座名称已存在，请修改 !"},
    {"c_Message_02", "吸嘴座X坐标不一致，确定吗 ?"},
    {"c_Message_03", "吸嘴备注不能为空 !"},
};

// Converts through QString::fromStdString, which reads the bytes as UTF-8.
QString Q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

// LoadLanguage must run before Build because Build takes its labels from Text. In the
// nineteen-seat case the entrance X/Y fields are forced to the seat X/Y before ShowFields,
// matching the entrance edits that Build disables.
CDialogNozzleEdit::CDialogNozzleEdit(NozzleEditFields& fields, smt::Machine& machine, Environment env, QWidget* parent)
    : QDialog(parent), fields_(fields), machine_(machine), env_(std::move(env)) {
  LoadLanguage();
  Build();
  if (env_.nineteenSeat) {
    fields_.entranceX = fields_.x;
    fields_.entranceY = fields_.y;
  }
  ShowFields();
}

// Each text is looked up as "NozzleEdit." plus the key in the "NozzleEditConfig" section, for
// example "NozzleEdit.c_Note", with the kTexts default as fallback.
void CDialogNozzleEdit::LoadLanguage() {
  const smt::platform::LanguageSection lang(env_.appDir, env_.language, "NozzleEditConfig");
  for (const auto& t : kTexts) texts_[t.key] = lang.Text(std::string("NozzleEdit.") + t.key, t.def);
}

// Uses find rather than operator[], so an unknown key returns an empty string without adding an
// entry.
std::string CDialogNozzleEdit::Text(const std::string& key) const {
  auto it = texts_.find(key);
  return it == texts_.end() ? std::string() : it->second;
}

// Rows are counted by hand in r. Each edit is registered in edits_ under a key that ShowFields,
// ReadFields and SetField index by the same string, so the keys must stay in step.
void CDialogNozzleEdit::Build() {
  building_ = true;
  setWindowTitle(Q(Text("c_NozzleEdit")));
  auto* grid = new QGridLayout;
  int r = 0;
  // Captures r by reference, so the label goes into column 0 and the edit into column 1 of
  // whatever row is current at the call.
  auto addEdit = [&](const std::string& key, const std::string& label) {
    auto* e = new QLineEdit(this);
    e->setObjectName(Q(key));
    edits_[key] = e;
    grid->addWidget(new QLabel(Q(label), this), r, 0);
    grid->addWidget(e, r, 1);
    return e;
  };
  // setAutoDefault(false) keeps a focused capture button from taking the Enter key, so Enter still
  // reaches the default OK button.
  auto addButton = [&](const char* text, int column, std::function<void()> f) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    grid->addWidget(b, r, column);
    connect(b, &QPushButton::clicked, this, f);
    return b;
  };

  addEdit("number", Text("c_NozzleNumber"));
  ++r;
  QLineEdit* seatX = addEdit("x", Text("c_Nozzle_X"));
  addButton("X", 2, [this] { OnCapture(Capture::SeatX); });
  addButton("CX", 3, [this] { OnCapture(Capture::CameraX); });
  ++r;
  QLineEdit* seatY = addEdit("y", Text("c_Nozzle_Y"));
  addButton("Y", 2, [this] { OnCapture(Capture::SeatY); });
  addButton("CY", 3, [this] { OnCapture(Capture::CameraY); });
  ++r;
  // Stores the check box in unify_ at the enum's integer value and routes its toggled signal to
  // OnUnify with that enum.
  auto makeUnify = [&](Unify u, const std::string& label) {
    auto* c = new QCheckBox(Q(label), this);
    unify_[static_cast<int>(u)] = c;
    grid->addWidget(c, r, 0);
    connect(c, &QCheckBox::toggled, this, [this, u](bool on) { OnUnify(u, on); });
  };
  {
    // In the three height/vacuum rows the unify check box takes column 0 in place of a label.
    auto* e = new QLineEdit(this);
    edits_["pickHeight"] = e;
    makeUnify(Unify::PickHeight, Text("c_Nozzle_Z"));
    grid->addWidget(e, r, 1);
    addButton("Z", 2, [this] { OnCapture(Capture::PickZ); });
    ++r;
  }
  QLineEdit* entX = addEdit("entranceX", Text("c_Nozzle_X_Exit"));
  QPushButton* bx = addButton("X", 2, [this] { OnCapture(Capture::EntranceX); });
  ++r;
  QLineEdit* entY = addEdit("entranceY", Text("c_Nozzle_Y_Exit"));
  QPushButton* by = addButton("Y", 2, [this] { OnCapture(Capture::EntranceY); });
  ++r;
  {
    auto* e = new QLineEdit(this);
    edits_["entranceZ"] = e;
    makeUnify(Unify::EntranceHeight, Text("c_Nozzle_Z_Exit"));
    grid->addWidget(e, r, 1);
    addButton("Z", 2, [this] { OnCapture(Capture::EntranceZ); });
    ++r;
  }
  {
    auto* e = new QLineEdit(this);
    edits_["vacuum"] = e;
    makeUnify(Unify::Vacuum, Text("c_VacuumValue"));
    grid->addWidget(e, r, 1);
    grid->addWidget(new QLabel("-kPa", this), r, 2);
    ++r;
  }
  addEdit("note", Text("c_Note"));
  ++r;
  // With nineteen seats the entrance X/Y come from the seat X/Y, so their edits and both capture
  // buttons are disabled.
  if (env_.nineteenSeat) {
    entX->setEnabled(false);
    entY->setEnabled(false);
    bx->setEnabled(false);
    by->setEnabled(false);
  }
  // Seat X and Y are copied, as typed, into the entrance fields.
  connect(seatX, &QLineEdit::textChanged, this, [entX](const QString& t) { entX->setText(t); });
  connect(seatY, &QLineEdit::textChanged, this, [entY](const QString& t) { entY->setText(t); });

  // Jog pad.
  auto* pad = new QGridLayout;
  // Each pad button starts a jog on press and stops it on release through OnPad(p, false); without
  // the release connection the axis would keep the jog started on press.
  auto padButton = [&](const char* text, Pad p, int row, int col) {
    auto* b = new QPushButton(QString::fromUtf8(text), this);
    b->setAutoDefault(false);
    pad->addWidget(b, row, col);
    connect(b, &QPushButton::pressed, this, [this, p] { OnPad(p, true); });
    connect(b, &QPushButton::released, this, [this, p] { OnPad(p, false); });
  };
  padButton("Y+", Pad::YPlus, 0, 1);
  padButton("X-", Pad::XMinus, 1, 0);
  padButton("Set", Pad::Set, 1, 1);
  padButton("X+", Pad::XPlus, 1, 2);
  padButton("Y-", Pad::YMinus, 2, 1);
  padButton("Z↑", Pad::ZUp, 0, 3);
  padButton("Z↓", Pad::ZDown, 2, 3);
  padButton("↓↑", Pad::HomeZ, 1, 3);
  padButton("To=Z", Pad::ToZ, 3, 3);

  // OK is connected to the overridden accept, so clicking it or pressing Enter runs TryAccept
  // instead of closing directly.
  auto* ok = new QPushButton(Q(Text("c_IDOK")), this);
  auto* cancel = new QPushButton(Q(Text("c_IDCANCEL")), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDialogNozzleEdit::accept);
  connect(cancel, &QPushButton::clicked, this, &CDialogNozzleEdit::reject);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  auto* top = new QHBoxLayout;
  top->addLayout(grid);
  top->addLayout(pad);
  auto* all = new QVBoxLayout(this);
  all->addLayout(top);
  all->addLayout(buttons);
  building_ = false;
}

// Raises building_ so that setting the texts is not taken as user action.
void CDialogNozzleEdit::ShowFields() {
  building_ = true;
  edits_["number"]->setText(Q(FormatInt(fields_.number)));
  edits_["x"]->setText(Q(FormatDouble(fields_.x)));
  edits_["y"]->setText(Q(FormatDouble(fields_.y)));
  // After seat X/Y (whose change copies into the entrance fields).
  edits_["entranceX"]->setText(Q(FormatDouble(fields_.entranceX)));
  edits_["entranceY"]->setText(Q(FormatDouble(fields_.entranceY)));
  edits_["pickHeight"]->setText(Q(FormatDouble(fields_.pickHeight)));
  edits_["entranceZ"]->setText(Q(FormatDouble(fields_.entranceZ)));
  edits_["vacuum"]->setText(Q(FormatInt(fields_.vacuum)));
  edits_["note"]->setText(Q(fields_.note));
  building_ = false;
}

// Reads every edit into f against its bounds: number 1..19, X 0..1000, Y -1000..0, heights
// -100..0, vacuum 0..100. The result is r.ok() after all reads, so f may be partly filled when
// false; both callers discard f in that case.
bool CDialogNozzleEdit::ReadFields(NozzleEditFields& f) {
  FieldReader r(env_.appDir, env_.language);
  f.number = r.Int(edits_["number"], 1, 19);
  f.x = r.Double(edits_["x"], 0.0, 1000.0);
  f.y = r.Double(edits_["y"], -1000.0, 0.0);
  f.pickHeight = r.Double(edits_["pickHeight"], -100.0, 0.0);
  f.entranceX = r.Double(edits_["entranceX"], 0.0, 1000.0);
  f.entranceY = r.Double(edits_["entranceY"], -1000.0, 0.0);
  f.entranceZ = r.Double(edits_["entranceZ"], -100.0, 0.0);
  f.vacuum = r.Int(edits_["vacuum"], 0, 100);
  f.note = smt::library::CellText(edits_["note"]);
  return r.ok();
}

// For "x" and "y" the textChanged connection made in Build also copies the new value into the
// matching entrance edit.
void CDialogNozzleEdit::SetField(const std::string& key, double v) { edits_[key]->setText(Q(FormatDouble(v))); }

// Converts a live pulse count into millimetres with the axis' pulse setting, and writes the result
// into the edit chosen by c.
void CDialogNozzleEdit::OnCapture(Capture c) {
  auto& store = smt::settings::SettingsStores::Of(machine_).machine;
  const auto p = store.Pulse();
  const auto b = store.Basic();
  switch (c) {
    case Capture::SeatX: SetField("x", CaptureMillimetres(machine_.curX.load(), p->m_X_Pulse)); break;
    case Capture::SeatY: SetField("y", CaptureMillimetres(machine_.curY.load(), p->m_Y_Pulse)); break;
    // Adds the camera-to-nozzle-1 offset, converted to steps, to the current X before converting
    // back. The edit therefore gets the position plus that offset.
    case Capture::CameraX:
      SetField("x", CaptureMillimetres(
                        double(smt::library::ToSteps(b->m_X_CameraToNozzle1, p->m_X_Pulse)) + machine_.curX.load(),
                        p->m_X_Pulse));
      break;
    case Capture::CameraY:
      SetField("y", CaptureMillimetres(
                        double(smt::library::ToSteps(b->m_Y_CameraToNozzle1, p->m_Y_Pulse)) + machine_.curY.load(),
                        p->m_Y_Pulse));
      break;
    case Capture::EntranceX: SetField("entranceX", CaptureMillimetres(machine_.curX.load(), p->m_X_Pulse)); break;
    case Capture::EntranceY: SetField("entranceY", CaptureMillimetres(machine_.curY.load(), p->m_Y_Pulse)); break;
    // Both Z captures read curZ[0]. The lower bound is minus the absolute configured limit, so a
    // limit of 5000 or -5000 both allow -5000..0. A z of -6000 or 10 shows the error and leaves
    // the edit unchanged.
    case Capture::PickZ:
    case Capture::EntranceZ: {
      const int32_t z = machine_.curZ[0].load();
      const int64_t limit = -std::llabs(static_cast<long long>(store.Geometry()->limits.m_nZLimitPulse));
      if (z < limit || z > 0) {
        ShowMessage(smt::platform::WindowText("LibraryMessagesConfig", "LibraryMessages.c_ZPosError", "Z 位置错误 !"));
        return;
      }
      SetField(c == Capture::PickZ ? "pickHeight" : "entranceZ", CaptureMillimetres(z, p->m_Z_Pulse));
      break;
    }
  }
}

// Ignores unchecking and any toggle during building_. The whole form is read into probe, so one
// invalid field stops the unify. Only a Yes answer passes the value on, and nothing is sent when
// setColumnValue is empty.
void CDialogNozzleEdit::OnUnify(Unify u, bool checked) {
  if (!checked || building_) return;
  NozzleEditFields probe;
  if (!ReadFields(probe)) return;
  if (ShowMessage(smt::platform::WindowText("LibraryMessagesConfig", "LibraryMessages.c_UniformModify", "是否统一修改该列 ?"), smt::platform::MsgButtons::YesNoCancel,
                  smt::platform::MsgIcon::Question) != smt::platform::MsgAnswer::Yes)
    return;
  // Picks the column's value from probe; the integer vacuum is widened to double so that one
  // callback signature serves all three columns.
  const double value = u == Unify::PickHeight       ? probe.pickHeight
                      : u == Unify::EntranceHeight ? probe.entranceZ
                                                   : static_cast<double>(probe.vacuum);
  if (env_.setColumnValue) env_.setColumnValue(static_cast<int>(u), value);
}

// Maps the selected head k (selectedHead + 1) to a Z axis and direction. For types 7 and 8, k runs
// 1..8 and the axis is 31 + k, with up being positive; k = 3 gives axis 34. Otherwise type 9 or k
// outside 1..4 fails. Heads 1 and 2 share axis 2 and heads 3 and 4 share axis 3, and even heads
// flip the direction: k = 2 with Z up gives axis 2, positive false.
bool CDialogNozzleEdit::ZJogAxis(bool down, int& axis, bool& positive) const {
  const int type = machine_.machineType.load();
  const int k = env_.selectedHead + 1;
  if (type == 7 || type == 8) {
    if (k < 1 || k > 8) return false;
    axis = 31 + k;
    positive = !down;
    return true;
  }
  if (type == 9 || k < 1 || k > 4) return false;
  axis = k <= 2 ? 2 : 3;
  const bool odd = k % 2 == 1;
  positive = odd ? !down : down;
  return true;
}

// A release always calls Release and returns false. A press returns true only when a Jog call was
// made and returned true. For type 4 with head group 2, X and Y jog on axes 9 and 12 instead of 0
// and 1.
bool CDialogNozzleEdit::OnPad(Pad p, bool press) {
  smt::link::JogRunner* jog = env_.jog;
  if (!press) {
    if (jog) jog->Release();
    return false;
  }
  const int type = machine_.machineType.load();
  const bool platform2 = type == 4 && machine_.Part<smt::link::LinkRuntime>().headGroup.load() == 2;
  switch (p) {
    case Pad::XPlus: case Pad::XMinus:
      return jog && jog->Jog(platform2 ? 9 : 0, p == Pad::XPlus, true, false, 0);
    case Pad::YPlus: case Pad::YMinus:
      return jog && jog->Jog(platform2 ? 12 : 1, p == Pad::YPlus, true, false, 0);
    // The Set button changes the jog speed gear instead of moving an axis.
    case Pad::Set:
      if (jog) jog->NextSpeedGear();
      return false;
    case Pad::ZUp: case Pad::ZDown: {
      int axis = 0;
      bool positive = false;
      if (!ZJogAxis(p == Pad::ZDown, axis, positive)) return false;
      return jog && jog->Jog(axis, positive, true, false, 0);
    }
    case Pad::HomeZ:
      if (env_.homeZ) env_.homeZ();
      return false;
    // Reads the entrance-Z edit directly, not through FieldReader, so an unparsable text counts as
    // 0. A positive target is refused. Steps are target minus the head's current Z: target -2000
    // and current -500 give -1500, so positive is false. Heads 2, 4 and 6 on other machine types
    // flip this to true. The jog moves by abs(steps).
    case Pad::ToZ: {
      const double zp = smt::settings::SettingsStores::Of(machine_).machine.Pulse()->m_Z_Pulse;
      const auto v = smt::library::ParseDoubleField(edits_["entranceZ"]->text().toStdString());
      const int32_t target = smt::library::ToSteps(v.value_or(0), zp);
      if (target > 0) {
        ShowMessage(smt::platform::WindowText("LibraryMessagesConfig", "LibraryMessages.c_DataNegative", "该数值应为负数 !"));
        return false;
      }
      const int k = env_.selectedHead + 1;
      // This check also keeps k - 1 inside the eight-entry kAxis table.
      if (k < 1 || k > 8) return false;
      const bool eight = type == 7 || type == 8;
      static const int kAxis[8] = {2, 2, 3, 3, 10, 10, 38, 39};
      const int axis = eight ? 31 + k : kAxis[k - 1];
      const int32_t steps = target - machine_.curZ[k - 1].load();
      bool positive = steps >= 0;
      if (!eight && (k == 2 || k == 4 || k == 6)) positive = steps < 0;
      return jog && jog->Jog(axis, positive, false, true, std::abs(steps));
    }
  }
  return false;
}

bool CDialogNozzleEdit::TryAccept() {
  // 0. The note is a cell of the nozzle list file.
  if (!smt::platform::CheckCellTextFields({edits_["note"]})) return false;
  // 1. The number must be free.
  const auto number = smt::library::ParseIntField(edits_["number"]->text().toStdString());
  // The free-number check runs only when the number parses; an unparsable number is caught by
  // ReadFields in step 2.
  if (number && env_.numberTaken && env_.numberTaken(static_cast<int>(*number))) {
    ShowMessage(Text("c_Message_01"));
    smt::library::FocusAndSelect(edits_["number"]);
    return false;
  }
  // 2. Every field in its range.
  NozzleEditFields f;
  if (!ReadFields(f)) return false;
  // 3. Seat and entrance X apart: ask.
  if (f.x != f.entranceX &&
      ShowMessage(Text("c_Message_02"), smt::platform::MsgButtons::YesNoCancel, smt::platform::MsgIcon::Question) !=
          smt::platform::MsgAnswer::Yes)
    return false;
  // 4. A note is required.
  if (f.note.empty()) {
    ShowMessage(Text("c_Message_03"));
    smt::library::FocusAndSelect(edits_["note"]);
    return false;
  }
  // fields_ is written only here, after all four checks, so any refusal leaves the caller's record
  // as it was.
  fields_ = f;
  QDialog::accept();
  return true;
}

// Routes every accept through TryAccept; the dialog closes only through QDialog::accept inside
// TryAccept.
void CDialogNozzleEdit::accept() { TryAccept(); }

// Ctrl+Shift (not auto-repeat) changes the speed gear. Ctrl+arrow starts an X/Y jog once, and
// auto-repeats are dropped so a held key does not issue repeated jog starts. keyReleaseEvent stops
// the jog, and other keys go to QDialog.
void CDialogNozzleEdit::keyPressEvent(QKeyEvent* e) {
  if (e->modifiers() & Qt::ControlModifier) {
    if ((e->modifiers() & Qt::ShiftModifier) && !e->isAutoRepeat()) {
      if (env_.jog) env_.jog->NextSpeedGear();
      return;
    }
    if (e->isAutoRepeat()) return;
    switch (e->key()) {
      case Qt::Key_Left: OnPad(Pad::XMinus, true); return;
      case Qt::Key_Right: OnPad(Pad::XPlus, true); return;
      case Qt::Key_Up: OnPad(Pad::YPlus, true); return;
      case Qt::Key_Down: OnPad(Pad::YMinus, true); return;
      default: break;
    }
  }
  QDialog::keyPressEvent(e);
}

// Releasing any arrow key stops the jog whatever the modifiers, so letting go of Ctrl first still
// ends the motion on the arrow's release.
void CDialogNozzleEdit::keyReleaseEvent(QKeyEvent* e) {
  if (!e->isAutoRepeat() &&
      (e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
    if (env_.jog) env_.jog->Release();
  }
  QDialog::keyReleaseEvent(e);
}
