/*
 * Gives Qt's standard dialog buttons and file dialog labels the program's own common texts, and
 * loads Qt's own translation for the window's language. UseWindowLanguageForQt installs one
 * application-wide event filter, so every window shown afterwards has the standard buttons of all
 * its button boxes renamed through NameStandardButtons. It also swaps out the Qt translator it
 * installed before. A button is renamed only while it shows Qt's own text or carries the mark set
 * here, so a text a caller chose itself is kept. After a language switch a marked button still
 * gets the new text.
 */
#include "platform/StandardButtonTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QPushButton>
#include <QSet>
#include <QTranslator>

#include "platform/RefusalTexts.h"
#include "platform/SettingsSection.h"

namespace smt::platform {
namespace {

// Marks a button whose text was set here, so a language switch renames it.
constexpr const char* kNamedHere = "smtStandardText";

struct ButtonWord {
  QDialogButtonBox::StandardButton button;
  const char* key;
  const char* chinese;
};

// Each standard button with its text key and Chinese default; a standard button not listed here
// keeps whatever text Qt gives it.
constexpr ButtonWord kWords[] = {
    {QDialogButtonBox::Ok, "Common.c_ButtonOk", "确定"},
    {QDialogButtonBox::Cancel, "Common.c_ButtonCancel", "取消"},
    {QDialogButtonBox::Yes, "Common.c_ButtonYes", "是"},
    {QDialogButtonBox::No, "Common.c_ButtonNo", "否"},
    {QDialogButtonBox::Retry, "Common.c_ButtonRetry", "重试"},
    {QDialogButtonBox::Apply, "Common.c_ButtonApply", "应用"},
    {QDialogButtonBox::Close, "Common.c_ButtonClose", "关闭"},
    {QDialogButtonBox::Save, "Common.c_ButtonSave", "保存"},
    {QDialogButtonBox::Open, "Common.c_ButtonOpen", "打开"},
    {QDialogButtonBox::Abort, "Common.c_ButtonAbort", "中止"},
    {QDialogButtonBox::Ignore, "Common.c_ButtonIgnore", "忽略"},
    {QDialogButtonBox::Discard, "Common.c_ButtonDiscard", "放弃"},
    {QDialogButtonBox::Help, "Common.c_ButtonHelp", "帮助"},
    {QDialogButtonBox::Reset, "Common.c_ButtonReset", "重置"},
};

// Qt's own texts of the standard buttons (without their "&"): its English
// ones, and the same as its translations loaded for the window's language
// give them ("是(&Y)").
bool IsQtsOwnText(QString t) {
  static const char* const kOwn[] = {"OK",       "Cancel",     "Yes",       "&Yes",        "No",
                                     "&No",      "Retry",      "Apply",     "Close",       "Save",
                                     "&Save",    "Open",       "&Open",     "Abort",       "Ignore",
                                     "Discard",  "Help",       "Reset",     "Save All",    "Yes to All",
                                     "Yes to &All", "No to All", "N&o to All", "Restore Defaults", "Don't Save",
                                     "Close without Saving"};
  // Mnemonic markers are stripped on both sides, so "&Yes", "Yes" and a translation such as
  // "是(&Y)" against "是(Y)" compare equal.
  t.remove('&');
  for (const char* own : kOwn) {
    if (t == QString::fromLatin1(own).remove('&')) return true;
    // This asks for the text the currently installed Qt translator gives under Qt's context; with
    // none loaded it is the English text again.
    if (t == QCoreApplication::translate("QPlatformTheme", own).remove('&')) return true;
  }
  return false;
}

class ShowWatch : public QObject {
 public:
  using QObject::QObject;
  // Only a window's Show triggers the search of every button box beneath it; returning false lets
  // the event go on to the window unchanged.
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && o->isWidgetType() && static_cast<QWidget*>(o)->isWindow())
      for (QDialogButtonBox* box : o->findChildren<QDialogButtonBox*>()) NameStandardButtons(box);
    return false;
  }
};

// The one Qt translator installed here; each language change removes and deletes it before loading
// the next.
QTranslator* g_qtTranslator = nullptr;

}  // namespace

void NameStandardButtons(QDialogButtonBox* box) {
  if (!box) return;
  for (const ButtonWord& w : kWords) {
    QPushButton* b = box->button(w.button);
    // The mark is what renames our own texts on a switch: once renamed, a button's text no longer
    // matches Qt's own.
    if (!b || !(b->property(kNamedHere).toBool() || IsQtsOwnText(b->text()))) continue;
    b->setText(QString::fromStdString(CommonText(w.key, w.chinese)));
    b->setProperty(kNamedHere, true);
  }
}

void NameFileDialog(QFileDialog* d) {
  if (!d) return;
  d->setLabelText(QFileDialog::LookIn, QString::fromStdString(CommonText("Common.c_FileLookIn", "查找范围：")));
  d->setLabelText(QFileDialog::FileName, QString::fromStdString(CommonText("Common.c_FileNameLabel", "文件名：")));
  d->setLabelText(QFileDialog::FileType, QString::fromStdString(CommonText("Common.c_FileTypeLabel", "文件类型：")));
  // The accept button follows the dialog's mode: the Save text for a save dialog, the Open text
  // for any other.
  d->setLabelText(QFileDialog::Accept,
                  QString::fromStdString(d->acceptMode() == QFileDialog::AcceptSave
                                             ? CommonText("Common.c_ButtonSave", "保存")
                                             : CommonText("Common.c_ButtonOpen", "打开")));
  d->setLabelText(QFileDialog::Reject, QString::fromStdString(CommonText("Common.c_ButtonCancel", "取消")));
}

void UseWindowLanguageForQt(const std::string& appDir, const std::string& language) {
  (void)appDir;  // the texts are read where the refusals are (SetRefusalLanguage)
  auto* app = QCoreApplication::instance();
  if (!app) return;
  // Static, so repeated calls install the filter once; the application is its parent.
  static ShowWatch* watch = nullptr;
  if (!watch) {
    watch = new ShowWatch(app);
    app->installEventFilter(watch);
  }
  // Qt's own translations of its dialogs, where the system ships them.
  if (g_qtTranslator) {
    app->removeTranslator(g_qtTranslator);
    delete g_qtTranslator;
    g_qtTranslator = nullptr;
  }
  // "German" maps to "de", "English" to no translation (Qt's built-in English), and any other
  // language to "zh_CN".
  const QString locale = language == "German" ? "de" : language == "English" ? "" : "zh_CN";
  if (!locale.isEmpty()) {
    auto* t = new QTranslator(app);
    // Where the system has no such file, the translator is deleted and Qt keeps its English texts.
    if (t->load("qtbase_" + locale, QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
      app->installTranslator(t);
      g_qtTranslator = t;
    } else {
      delete t;
    }
  }
}

}  // namespace smt::platform
