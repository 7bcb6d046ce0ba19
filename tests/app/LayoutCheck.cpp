/*
 * Walks a shown Qt window and reports layout problems as readable strings. It flags a window
 * larger than the usable screen, children lying outside or overlapping their container, and texts
 * that need more pixels than their widget gives them. It also flags texts that look like code
 * identifiers. CheckWindowLayout builds a Checker, checks the window's size and title, then calls
 * Check, which measures each widget's own text through CheckControl and treats every widget that
 * is not an opaque control (and a scroll area's content) as a container whose visible children are
 * bounds- and overlap-checked before being checked in turn. Each problem goes through Add, so it
 * carries the caller's `where` prefix and a widget path from PathOf.
 */
#include "LayoutCheck.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRubberBand>
#include <QScrollArea>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyle>
#include <QStyleOption>
#include <QAbstractItemDelegate>
#include <QTabBar>
#include <QTableView>
#include <QTreeView>
#include <functional>
#include <QTextDocument>
#include <QToolButton>
#include <algorithm>

namespace smt::test {

namespace {

std::string S(const QString& s) { return s.toStdString(); }

// "dialog/groupBox/label 'text'": where the control is, for the report.
std::string PathOf(const QWidget* w, const QWidget* window) {
  std::string path;
  // Climbs from the widget up to, but not including, the window, putting each name in front, so
  // the path reads outermost first: window > groupBox > label gives "groupBox/label". Unnamed
  // widgets appear by class name, and the window itself gets an empty path.
  for (const QWidget* p = w; p && p != window; p = p->parentWidget()) {
    std::string name = p->objectName().isEmpty() ? p->metaObject()->className() : S(p->objectName());
    path = path.empty() ? name : name + "/" + path;
  }
  return path;
}

std::string Describe(const QWidget* w, const QWidget* window, const QString& text) {
  // Keeps at most the first 60 bytes of the UTF-8 text so long texts stay short in the report.
  return PathOf(w, window) + " '" + S(text).substr(0, 60) + "'";
}

QString WithoutMnemonic(QString t) {
  // The escaped "&&" is parked on \x01 so that removing the single '&' mnemonic markers spares it,
  // then it comes back as one literal '&': "Save && &Exit" becomes "Save & Exit".
  t.replace("&&", "\x01");
  t.remove('&');
  t.replace("\x01", "&");
  return t;
}

// Controls whose inner widgets are their own business.
bool IsOpaqueControl(const QWidget* w) {
  // QScrollArea is itself a QAbstractScrollArea, so it is excluded first to let its content be
  // walked.
  if (qobject_cast<const QScrollArea*>(w)) return false;
  return qobject_cast<const QAbstractButton*>(w) || qobject_cast<const QLabel*>(w) ||
         qobject_cast<const QLineEdit*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractScrollArea*>(w) ||
         qobject_cast<const QAbstractSlider*>(w) || qobject_cast<const QTabBar*>(w) ||
         qobject_cast<const QProgressBar*>(w) || qobject_cast<const QMenuBar*>(w);
}

// Separate windows, hidden widgets, size grips, rubber bands and children named "qt_..." are
// neither bounds-checked, compared for overlap nor descended into.
bool Ignored(const QWidget* w) {
  return w->isWindow() || !w->isVisible() || qobject_cast<const QSizeGrip*>(w) ||
         qobject_cast<const QRubberBand*>(w) || w->objectName().startsWith("qt_");
}

std::vector<QWidget*> VisibleChildren(const QWidget* w) {
  std::vector<QWidget*> out;
  for (QObject* o : w->children())
    if (auto* c = qobject_cast<QWidget*>(o); c && !Ignored(c)) out.push_back(c);
  return out;
}

// Holds the window that paths are relative to, the prefix for every message, and the messages
// collected during one walk.
struct Checker {
  QWidget* window;
  std::string where;
  std::vector<std::string> problems;

  void Add(const std::string& what) { problems.push_back(where + ": " + what); }

  void TooNarrow(const QWidget* w, const QString& text, int needed, int has, const char* dim = "wide") {
    Add(Describe(w, window, text) + " needs " + std::to_string(needed) + " px " + dim + ", has " + std::to_string(has));
  }

  void CheckText(const QWidget* w, const QString& text) {
    if (LooksLikeCodeName(WithoutMnemonic(text))) Add(Describe(w, window, text) + " shows a code name");
  }

  void CheckLabel(const QLabel* l) {
    const QString text = l->text();
    // A label with a pixmap whose cache key is nonzero is treated as an image and not measured.
    if (text.isEmpty() || l->pixmap().cacheKey() != 0) return;
    CheckText(l, text);
    // contentsRect already leaves out the frame; the label's own margin() is then taken off each
    // side as well.
    const QRect r = l->contentsRect().adjusted(l->margin(), l->margin(), -l->margin(), -l->margin());
    QSize needed;
    // A word-wrapped label can only run out of height: the height it needs at its current width is
    // compared with the height it has.
    if (l->wordWrap()) {
      needed = QSize(0, l->heightForWidth(l->width()));
      if (needed.height() > l->height()) TooNarrow(l, text, needed.height(), l->height(), "high");
      return;
    }
    // AutoText counts as rich when Qt::mightBeRichText sees markup. Rich text is laid out in a
    // QTextDocument with the label's font and no margin, which yields only a width, so the height
    // test below cannot fire for it.
    const bool rich = l->textFormat() == Qt::RichText || (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
    if (rich) {
      QTextDocument doc;
      doc.setDefaultFont(l->font());
      doc.setDocumentMargin(0);
      doc.setHtml(text);
      needed = QSize(qCeil(doc.idealWidth()), 0);
    } else {
      // With a buddy, '&' marks a mnemonic and is not drawn, so it is measured that way; without
      // one, flags 0 measure every ampersand as text.
      needed = l->fontMetrics().size(l->buddy() ? Qt::TextShowMnemonic : 0, text);
    }
    if (needed.width() > r.width()) TooNarrow(l, text, needed.width(), r.width());
    // Two pixels of slack before a text counts as too high.
    if (needed.height() > r.height() + 2) TooNarrow(l, text, needed.height(), r.height(), "high");
  }

  void CheckButton(const QAbstractButton* b) {
    const QString text = b->text();
    if (text.isEmpty()) return;
    CheckText(b, text);
    // An icon-only tool button draws no text, so only the code-name check applies.
    if (auto* t = qobject_cast<const QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonIconOnly) return;
    const QSize textSize = b->fontMetrics().size(Qt::TextShowMnemonic, text);
    // The icon takes its width plus a 4 px gap before the text.
    int iconWidth = b->icon().isNull() ? 0 : b->iconSize().width() + 4;
    QRect room = b->rect();
    if (auto* p = qobject_cast<const QPushButton*>(b)) {
      QStyleOptionButton o;
      o.initFrom(p);
      o.rect = p->rect();
      o.text = text;
      o.features = p->isFlat() ? QStyleOptionButton::Flat : QStyleOptionButton::None;
      if (p->menu()) o.features |= QStyleOptionButton::HasMenu;
      // Push buttons ask the style for their contents rectangle; a button with a menu also loses
      // the width of the menu indicator.
      room = p->style()->subElementRect(QStyle::SE_PushButtonContents, &o, p);
      if (p->menu()) room.setWidth(room.width() - p->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &o, p));
    } else if (qobject_cast<const QCheckBox*>(b) || qobject_cast<const QRadioButton*>(b)) {
      QStyleOptionButton o;
      o.initFrom(b);
      o.rect = b->rect();
      o.text = text;
      const bool check = qobject_cast<const QCheckBox*>(b) != nullptr;
      room = b->style()->subElementRect(check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents, &o, b);
    } else {
      // Other buttons lose 3 px on each side. With text under the icon, the icon's height leaves
      // the room and its width no longer adds to the text's.
      room = b->rect().adjusted(3, 3, -3, -3);
      if (auto* t = qobject_cast<const QToolButton*>(b); t && t->toolButtonStyle() == Qt::ToolButtonTextUnderIcon) {
        iconWidth = 0;
        room.setHeight(room.height() - t->iconSize().height());
      }
    }
    if (textSize.width() + iconWidth > room.width()) TooNarrow(b, text, textSize.width() + iconWidth, room.width());
    if (textSize.height() > room.height() + 2) TooNarrow(b, text, textSize.height(), room.height(), "high");
  }

  void CheckGroupBox(const QGroupBox* g) {
    const QString title = g->title();
    if (title.isEmpty()) return;
    CheckText(g, title);
    // Title plus 6 px on each side, plus indicator width and a 4 px gap when checkable: an 80 px
    // title with a 13 px indicator needs 80 + 12 + 17 = 109.
    const int needed = g->fontMetrics().size(Qt::TextShowMnemonic, title).width() + 2 * 6 +
                       (g->isCheckable() ? g->style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4 : 0);
    if (needed > g->width()) TooNarrow(g, title, needed, g->width());
  }

  void CheckCombo(const QComboBox* c) {
    const QString text = c->currentText();
    if (text.isEmpty()) return;
    CheckText(c, text);
    QStyleOptionComboBox o;
    o.initFrom(c);
    o.rect = c->rect();
    o.editable = c->isEditable();
    o.currentText = text;
    // The style's edit-field rectangle is the room for the text; an item icon adds its width plus
    // 4.
    const QRect room = c->style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, c);
    const int needed = c->fontMetrics().horizontalAdvance(text) + (c->itemIcon(c->currentIndex()).isNull() ? 0 : c->iconSize().width() + 4);
    if (needed > room.width()) TooNarrow(c, text, needed, room.width());
  }

  void CheckLineEdit(const QLineEdit* e, const QWidget* shownAs) {
    // Texts in other echo modes count as empty and are skipped; line edits get no code-name check.
    const QString text = e->echoMode() == QLineEdit::Normal ? e->text() : QString();
    if (text.isEmpty()) return;
    const QMargins m = e->textMargins();
    // Two pixels of inner space per side, the text margins, and 2 px per side for a frame: a
    // framed 100 px edit with no text margins leaves 92.
    const int room = e->width() - 2 * 2 - m.left() - m.right() - (e->hasFrame() ? 2 * 2 : 0);
    const int needed = e->fontMetrics().horizontalAdvance(text);
    // `shownAs` lets a spin box be named in the report instead of its inner line edit.
    if (needed > room) TooNarrow(shownAs, text, needed, room);
  }

  // Header and cell texts of a table or tree that its columns cut off. A
  // header that marks the columns of the selection writes their titles in
  // bold: they are measured so.
  void CheckColumns(const QAbstractItemView* t, const QHeaderView* h, const std::function<bool(int)>& hidden,
                    const QModelIndex& root) {
    const QAbstractItemModel* m = t->model();
    if (!m) return;
    const int margin = t->style()->pixelMetric(QStyle::PM_HeaderMargin) * 2;
    const int cellMargin = 2 * (t->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, t) + 1);
    QFont bold = h->font();
    bold.setBold(true);
    const QFontMetrics boldMetrics(bold);
    for (int c = 0; c < m->columnCount(root); ++c) {
      // Hidden and zero-width columns are skipped.
      if (hidden(c) || h->sectionSize(c) == 0) continue;
      const int width = h->sectionSize(c);
      const QString head = m->headerData(c, Qt::Horizontal).toString();
      if (!h->isHidden() && !head.isEmpty()) {
        CheckText(t, head);
        // A column counts as marked when the header highlights sections and the selection touches
        // it, so its title is measured bold.
        const bool marked = h->highlightSections() && t->selectionModel() &&
                            t->selectionModel()->columnIntersectsSelection(c, root);
        const int needed = (marked ? boldMetrics : h->fontMetrics()).horizontalAdvance(head) + margin;
        if (needed > width) TooNarrow(t, "column " + head + (marked ? " (selected, bold)" : ""), needed, width);
      }
      // A tree's cells (a file list's) stand right of their icon, and in the
      // first column of its branch marks.
      const bool tree = qobject_cast<const QTreeView*>(t) != nullptr;
      const int indent = tree && c == 0 && static_cast<const QTreeView*>(t)->rootIsDecorated()
                             ? static_cast<const QTreeView*>(t)->indentation()
                             : 0;
      // At most 30 rows per column are measured, and only the first cell too wide for its column
      // is reported.
      for (int r = 0; r < std::min(m->rowCount(root), 30); ++r) {
        const QModelIndex ix = m->index(r, c, root);
        const QString cell = m->data(ix).toString();
        if (cell.isEmpty()) continue;
        // Only trees add an icon: the larger of the view's icon width and 16, plus 4.
        const int icon = !tree || m->data(ix, Qt::DecorationRole).isNull() ? 0 : std::max(t->iconSize().width(), 16) + 4;
        int needed = t->fontMetrics().horizontalAdvance(cell) + cellMargin + icon + indent;
        if (tree && t->itemDelegate()) {
          // What the list's own painter asks for the cell, as a column sized to its contents gets it.
          QStyleOptionViewItem o;
          o.initFrom(t);
          o.font = t->font();
          o.fontMetrics = t->fontMetrics();
          o.decorationSize = t->iconSize().isValid() ? t->iconSize() : QSize(16, 16);
          o.features = QStyleOptionViewItem::HasDisplay;
          // The larger of the estimate and the delegate's own size hint plus indentation is
          // required.
          needed = std::max(needed, t->itemDelegate()->sizeHint(o, ix).width() + indent);
        }
        if (needed > width) {
          TooNarrow(t, "cell " + QString::number(r) + "," + QString::number(c) + " " + cell, needed, width);
          break;
        }
      }
    }
  }

  void CheckTable(const QTableView* t) {
    CheckColumns(t, t->horizontalHeader(), [t](int c) { return t->isColumnHidden(c); }, t->rootIndex());
  }

  void CheckTree(const QTreeView* t) {
    CheckColumns(t, t->header(), [t](int c) { return t->isColumnHidden(c); }, t->rootIndex());
  }

  void CheckControl(QWidget* w) {
    if (auto* l = qobject_cast<QLabel*>(w)) CheckLabel(l);
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) CheckButton(b);
    else if (auto* c = qobject_cast<QComboBox*>(w)) CheckCombo(c);
    else if (auto* e = qobject_cast<QLineEdit*>(w)) CheckLineEdit(e, e);
    else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
      if (auto* e = s->findChild<QLineEdit*>()) CheckLineEdit(e, s);
    } else if (auto* t = qobject_cast<QTableView*>(w)) {
      CheckTable(t);
    } else if (auto* t = qobject_cast<QTreeView*>(w); t && t->isVisible()) {
      CheckTree(t);
    }
    // Group boxes are tested outside the chain so that their title is checked in addition to
    // whatever branch matched.
    if (auto* g = qobject_cast<QGroupBox*>(w)) CheckGroupBox(g);
  }

  // `w` is a container: its children lie inside it, do not overlap, and are
  // checked in turn.
  void CheckContainer(QWidget* w) {
    const std::vector<QWidget*> kids = VisibleChildren(w);
    for (QWidget* c : kids) {
      // Child geometry is in the container's coordinates, so it must lie inside the container's
      // own rect.
      if (!w->rect().contains(c->geometry())) {
        Add(PathOf(c, window) + " lies outside " + (w == window ? std::string("its window") : PathOf(w, window)) +
            " (" + std::to_string(c->x()) + "," + std::to_string(c->y()) + " " + std::to_string(c->width()) + "x" +
            std::to_string(c->height()) + " in " + std::to_string(w->width()) + "x" + std::to_string(w->height()) + ")");
      }
    }
    for (size_t i = 0; i < kids.size(); ++i)
      for (size_t j = i + 1; j < kids.size(); ++j) {
        // Each pair is compared once; widgets that only share an edge have an empty intersection
        // and pass.
        const QRect both = kids[i]->geometry().intersected(kids[j]->geometry());
        if (both.width() > 0 && both.height() > 0)
          Add(PathOf(kids[i], window) + " and " + PathOf(kids[j], window) + " overlap");
      }
    for (QWidget* c : kids) Check(c);
  }

  void Check(QWidget* w) {
    CheckControl(w);
    // A scroll area reports a visible horizontal scroll bar and checks only its content as a
    // container, then returns, so its viewport and scroll bars are never walked.
    if (auto* area = qobject_cast<QScrollArea*>(w)) {
      if (QWidget* content = area->widget(); content && content->isVisible()) {
        if (area->horizontalScrollBar()->isVisible())
          Add(PathOf(area, window) + " needs horizontal scrolling (" + std::to_string(content->width()) + " px in " +
              std::to_string(area->viewport()->width()) + ")");
        CheckContainer(content);
      }
      return;
    }
    if (!IsOpaqueControl(w)) CheckContainer(w);
  }
};

}  // namespace

QSize AvailableClientSize(const ScreenSize& screen) {
  // Usable client area: a frame border on both sides horizontally; vertically the task bar, the
  // title bar and one bottom border.
  return {screen.width - 2 * kFrameBorder, screen.height - kTaskBarHeight - kTitleBarHeight - kFrameBorder};
}

QSize FirstShownSize(const QWidget& window, const ScreenSize& screen) {
  QSize s = window.sizeHint();
  // Without a layout or a valid size hint, the current size is the answer.
  if (!window.layout() || !s.isValid()) return window.size();
  if (window.layout()->hasHeightForWidth()) s.setHeight(window.layout()->totalHeightForWidth(s.width()));
  // Capped at two thirds of the screen, then raised to the minimum size and lowered to the
  // maximum; on a 1920x1080 screen the cap is 1280x720, but a larger minimum still wins.
  s = s.boundedTo(QSize(screen.width * 2 / 3, screen.height * 2 / 3));
  return s.expandedTo(window.minimumSize()).boundedTo(window.maximumSize());
}

std::vector<std::string> CheckWindowLayout(QWidget& window, const ScreenSize& screen, const std::string& where) {
  Checker c{&window, where, {}};
  const QSize room = AvailableClientSize(screen);
  // The window's current size, not FirstShownSize, is compared with the usable client area.
  if (window.width() > room.width() || window.height() > room.height())
    c.Add("the window (" + std::to_string(window.width()) + "x" + std::to_string(window.height()) +
          ") does not fit the screen's " + std::to_string(room.width()) + "x" + std::to_string(room.height()));
  if (!window.windowTitle().isEmpty()) c.CheckText(&window, window.windowTitle());
  c.Check(&window);
  return c.problems;
}

// Returns an empty string when the widget lies wholly inside every ancestor up to the window,
// otherwise the first reason it would not be seen.
std::string WhyNotInSight(QWidget* w, QWidget& window) {
  if (!w) return "missing";
  if (!w->isVisibleTo(&window)) return "hidden";
  for (QWidget* p = w->parentWidget(); p; p = p->parentWidget()) {
    // The widget's rectangle is mapped into each ancestor in turn; the first ancestor that does
    // not contain it is named, whichever side is cut.
    const QRect in(w->mapTo(p, QPoint(0, 0)), w->size());
    if (!p->rect().contains(in))
      return "cut off by " + (p->objectName().isEmpty() ? std::string(p->metaObject()->className()) : S(p->objectName())) +
             " (its bottom at " + std::to_string(in.bottom()) + ", the parent " + std::to_string(p->height()) + " high)";
    // The window's own rectangle is tested before the loop stops, and ancestors above the window
    // are never looked at.
    if (p == &window) break;
  }
  return {};
}

bool LooksLikeCodeName(const QString& text) {
  // The whole text, give or take surrounding spaces and one ASCII or full-width colon, must be one
  // identifier of these forms: "m_Name:" matches, "Name:" does not. The expression is compiled
  // once.
  static const QRegularExpression code(
      R"(^\s*(m_[A-Za-z]\w*|[A-Za-z]\w*\.c_\w+|c_[A-Za-z]\w*|IDC_\w+|IDS_\w+|ID_\w+)\s*[:：]?\s*$)");
  return code.match(text).hasMatch();
}

}  // namespace smt::test
