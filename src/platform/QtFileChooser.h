#pragma once
// The file choices of the program answered by the desktop's file dialogs;
// installed by the application object.
#include <QRect>
#include <QSize>

#include "platform/FileChooser.h"

namespace smt::platform {

// The size a file dialog opens at on a screen whose free room is
// `available`: large enough for its list's columns, within the screen.
QSize FileDialogSize(const QRect& available);

class QtFileChooser : public FileChooser {
 public:
  std::vector<std::string> Choose(QWidget* parent, const FileRequest& request) override;
};

}  // namespace smt::platform
