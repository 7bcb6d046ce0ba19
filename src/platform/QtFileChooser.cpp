#include "platform/QtFileChooser.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTreeView>
#include <algorithm>

#include "platform/MessageService.h"
#include "platform/RefusalTexts.h"
#include "platform/StandardButtonTexts.h"

namespace smt::platform {

namespace {

// The window's language as a locale, for sizes and dates.
QLocale WindowLocale() {
  const std::string l = RefusalLanguage();
  if (l == "German") return QLocale(QLocale::German, QLocale::Germany);
  if (l == "English") return QLocale(QLocale::English, QLocale::UnitedStates);
  return QLocale(QLocale::Chinese, QLocale::China);
}

// The file list's size, type and date cells in the window's language: the
// file system model writes them in the desktop's language (its locale and
// the MIME database's names), which need not be the window's.
class WindowLanguageColumns : public QIdentityProxyModel {
 public:
  explicit WindowLanguageColumns(QObject* parent) : QIdentityProxyModel(parent), locale_(WindowLocale()) {}

  QVariant data(const QModelIndex& index, int role) const override {
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || !files || index.column() < 1 || index.column() > 3)
      return QIdentityProxyModel::data(index, role);
    const QFileInfo info = files->fileInfo(mapToSource(index));
    switch (index.column()) {
      case 1: return info.isDir() ? QString() : locale_.formattedDataSize(info.size());
      case 2: {
        if (info.isDir()) return QString::fromStdString(CommonText("Common.c_Folder", "文件夹"));
        const QString suffix = info.suffix().toUpper();
        if (suffix.isEmpty()) return QString::fromStdString(CommonText("Common.c_PlainFile", "文件"));
        return QString::fromStdString(FillText(CommonText("Common.c_FileOfType", "%1 文件"), {suffix.toStdString()}));
      }
      default: return locale_.toString(info.lastModified(), QLocale::ShortFormat);
    }
  }

 private:
  QLocale locale_;
};

// The dialog large enough for its list on the screen it opens on, its
// columns as wide as their texts; the name column takes what is left.
void SizeFileDialog(QFileDialog& d, QWidget* parent) {
  const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
  d.resize(FileDialogSize(screen ? screen->availableGeometry() : QRect(0, 0, 1366, 728)));
  // The side bar as wide as its places' names ("Computer" and the folders).
  if (auto* side = d.findChild<QListView*>("sidebar"); side && side->model()) {
    side->setMinimumWidth(static_cast<QAbstractItemView*>(side)->sizeHintForColumn(0) + 2 * side->frameWidth() +
                          side->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
  }
  if (auto* tree = d.findChild<QTreeView*>("treeView")) {
    QHeaderView* h = tree->header();
    h->setStretchLastSection(false);
    h->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < 4; ++c) h->setSectionResizeMode(c, QHeaderView::ResizeToContents);
  }
}

}  // namespace

QSize FileDialogSize(const QRect& available) {
  return {std::min(980, available.width() * 9 / 10), std::min(600, available.height() * 8 / 10)};
}

std::vector<std::string> QtFileChooser::Choose(QWidget* parent, const FileRequest& r) {
  // Qt's own dialog, not the desktop's, so that it speaks the window's
  // language whatever the desktop speaks.
  QFileDialog d(parent, QString::fromStdString(r.caption), QString::fromStdString(r.folder),
                QString::fromStdString(r.filter));
  d.setOption(QFileDialog::DontUseNativeDialog, true);
  switch (r.kind) {
    case FileChoice::Open: d.setFileMode(QFileDialog::ExistingFile); break;
    case FileChoice::OpenMany: d.setFileMode(QFileDialog::ExistingFiles); break;
    case FileChoice::Save:
      d.setAcceptMode(QFileDialog::AcceptSave);
      d.setFileMode(QFileDialog::AnyFile);
      // The question before a file is replaced is asked by the message
      // service, in the window's language (Qt's own may have no translation).
      d.setOption(QFileDialog::DontConfirmOverwrite, true);
      break;
  }
  NameFileDialog(&d);
  d.setProxyModel(new WindowLanguageColumns(&d));
  SizeFileDialog(d, parent);
  std::vector<std::string> out;
  for (;;) {
    if (d.exec() != QDialog::Accepted) return out;
    if (r.kind != FileChoice::Save || d.selectedFiles().isEmpty() || !QFileInfo::exists(d.selectedFiles().front())) break;
    const std::string question =
        FillText(CommonText("Common.c_OverwriteQuestion", "“%1” 已存在。\r\n要替换它吗？"),
                 {QFileInfo(d.selectedFiles().front()).fileName().toStdString()});
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question) == MsgAnswer::Yes) break;
    // No: the dialog again, where the operator left it.
    d.selectFile(d.selectedFiles().front());
  }
  for (const QString& p : d.selectedFiles()) {
    out.push_back(p.toStdString());
    if (r.kind != FileChoice::OpenMany) break;
  }
  return out;
}

}  // namespace smt::platform
