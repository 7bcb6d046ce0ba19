/*
 * A dialog that edits the drop-down lists through a DropDownEditor, ed_, which holds the four
 * lists, the current tab and the selected row. Each button calls ed_ and then ShowLists, which
 * rebuilds the four list widgets from ed_. The filling_ flag stops the widgets' own change signals
 * from reaching the handlers during that rebuild. Texts start from the editor's built-in table and
 * can be replaced from a language file. OK stores the lists through ed_ with appDir_.
 */
#include "job/CDialogDropDownParameter.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "platform/RangeRefusal.h"
#include "platform/TextFieldCheck.h"
#include "job/DropDownLists.h"
#include "platform/SettingsSection.h"

CDialogDropDownParameter::CDialogDropDownParameter(smt::Machine& machine, QWidget* parent)
    : QDialog(parent), machine_(machine) {
  setObjectName("CDialogDropDownParameter");
  // The built-in texts are filled in first, so the constructor's LoadLanguage("", "") has texts to
  // apply.
  for (const auto& [k, v] : smt::job::DropDownEditor::TextTable()) texts_[k] = v;
  // Because the lookup uses texts_[k], an unknown key gives an empty text.
  ed_.text = [this](const std::string& k) { return texts_[k]; };
  // panelBox is read when the call happens, so it can be set after construction. While it is
  // unset, the call does nothing.
  ed_.panelBox = [this](int tab, const std::string& rm, const std::string& add) {
    if (panelBox) panelBox(tab, rm, add);
  };
  auto* lay = new QVBoxLayout(this);
  edit_ = new QLineEdit(this);
  edit_->setObjectName("c_1137");
  lay->addWidget(edit_);
  tabs_ = new QTabWidget(this);
  tabs_->setObjectName("c_1136");
  for (int i = 0; i < 4; ++i) {
    lists_[i] = new QListWidget(this);
    lists_[i]->setObjectName("c_1000");
    tabs_->addTab(lists_[i], "");
    // A rebuild clears the lists and sets their rows; filling_ keeps those changes from being
    // treated as user selections.
    connect(lists_[i], &QListWidget::currentRowChanged, this, [this](int r) {
      if (!filling_) OnListSelChanged(r);
    });
  }
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int t) {
    if (!filling_) OnTabChanged(t);
  });
  lay->addWidget(tabs_);
  auto* row = new QHBoxLayout;
  // Each button has its text key, its object name and its slot. A null slot means no handler is
  // connected, except that c_2 gets reject below.
  struct B {
    const char* key;
    const char* id;
    void (CDialogDropDownParameter::*fn)();
  } buttons[] = {{"DropDownParameter.c_DataAdd", "c_1091", &CDialogDropDownParameter::OnAddItem},
                 {"DropDownParameter.c_DataEdit", "c_1090", &CDialogDropDownParameter::OnModifyItem},
                 {"DropDownParameter.c_DataDelete", "c_1089", &CDialogDropDownParameter::OnDeleteItem},
                 {"DropDownParameter.c_ImportData", "c_1092", &CDialogDropDownParameter::OnImportNames},
                 {"DropDownParameter.c_EmptyData", "c_1093", nullptr},
                 {"DropDownParameter.c_IDOK", "c_1", &CDialogDropDownParameter::OnOK},
                 {"DropDownParameter.c_IDCANCEL", "c_2", nullptr}};
  for (const auto& b : buttons) {
    auto* p = new QPushButton(this);
    p->setObjectName(b.id);
    targets_[b.key] = p;
    row->addWidget(p);
    if (b.fn) connect(p, &QPushButton::clicked, this, b.fn);
    if (std::string(b.id) == "c_2") connect(p, &QPushButton::clicked, this, &QDialog::reject);
  }
  lay->addLayout(row);
  auto* check = new QCheckBox(this);
  check->setObjectName("c_1036");
  targets_["DropDownParameter.c_CheckImportData"] = check;
  // The import check box is hidden, but it is still in targets_, so it gets its text.
  check->hide();
  lay->addWidget(check);
  // With an empty appDir, only the built-in texts are applied.
  LoadLanguage("", "");
}

void CDialogDropDownParameter::LoadLanguage(const std::string& appDir, const std::string& language) {
  // A language file is read only when a directory is given. Keys missing from it keep their
  // built-in texts.
  if (!appDir.empty()) {
    smt::platform::LanguageSection s(appDir, language, "DropDownParameterConfig");
    for (const auto& [k, v] : smt::job::DropDownEditor::TextTable()) texts_[k] = s.Text(k, v);
  }
  setWindowTitle(QString::fromStdString(texts_["DropDownParameter.c_DropDownParameter"]));
  for (const auto& [k, w] : targets_)
    if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(QString::fromStdString(texts_[k]));
  // The tab keys run from c_TabList_01 to c_TabList_04.
  for (int i = 0; i < 4; ++i)
    tabs_->setTabText(i, QString::fromStdString(texts_["DropDownParameter.c_TabList_0" + std::to_string(i + 1)]));
}

void CDialogDropDownParameter::ShowLists() {
  // The edit is named by the list it adds to or changes.
  edit_->setProperty(smt::platform::kFieldNameProperty, tabs_->tabText(ed_.tab));
  // clear, addItem, setCurrentRow and setCurrentIndex all emit the signals connected in the
  // constructor, so the flag stays on for the whole rebuild.
  filling_ = true;
  for (int i = 0; i < 4; ++i) {
    lists_[i]->clear();
    for (const auto& item : ed_.lists[static_cast<size_t>(i)]) lists_[i]->addItem(QString::fromStdString(item));
    // Only the current tab shows the selected row; every other list is left with no selection.
    lists_[i]->setCurrentRow(i == ed_.tab ? ed_.selected : -1);
  }
  tabs_->setCurrentIndex(ed_.tab);
  filling_ = false;
}

void CDialogDropDownParameter::InitLists() {
  // The lists are reloaded from the machine each time, so edits that were never stored are
  // dropped.
  ed_.LoadListsFromArray(smt::job::DropDownLists(machine_));
  ed_.SetTab(0);
  edit_->clear();
  ShowLists();
}

void CDialogDropDownParameter::showEvent(QShowEvent* e) {
  // Every time the dialog is shown, it starts again from the stored lists on the first tab.
  InitLists();
  QDialog::showEvent(e);
}

void CDialogDropDownParameter::OnTabChanged(int tab) {
  // Changing tab clears the edit, so text from one list is not added to another.
  ed_.SetTab(tab);
  edit_->clear();
  ShowLists();
}

void CDialogDropDownParameter::OnListSelChanged(int row) {
  // A row of -1 (nothing selected) is stored as is, and the edit keeps its text.
  ed_.selected = row;
  if (row >= 0) edit_->setText(QString::fromStdString(ed_.lists[static_cast<size_t>(ed_.tab)][static_cast<size_t>(row)]));
}

bool CDialogDropDownParameter::ItemFitsCell() {
  // The item is a cell of the drop-down list file.
  return smt::platform::CheckCellTextFields({edit_});
}

void CDialogDropDownParameter::OnAddItem() {
  // The cell check shows its own refusal.
  if (!ItemFitsCell()) return;
  // When the editor refuses the text, the text is left focused and selected so it can be
  // corrected. The lists are redrawn in either case.
  if (!ed_.Add(edit_->text().toStdString())) {
    edit_->setFocus();
    edit_->selectAll();
  }
  ShowLists();
}

void CDialogDropDownParameter::OnModifyItem() {
  if (!ItemFitsCell()) return;
  ed_.Modify(edit_->text().toStdString());
  ShowLists();
}

void CDialogDropDownParameter::OnDeleteItem() {
  ed_.Delete();
  ShowLists();
}

void CDialogDropDownParameter::OnImportNames() {
  // Without a placementRows callback, or when it gives null, nothing is imported, but the lists
  // are still redrawn.
  const auto* rows = placementRows ? placementRows() : nullptr;
  if (rows) ed_.ImportNames(*rows);
  ShowLists();
}

void CDialogDropDownParameter::OnOK() {
  // A refused store keeps the dialog open.
  if (ed_.Store(machine_, appDir_)) accept();
}
