// Builds a template's controls as Qt widgets and routes their events.
#include "app/qt/QtDialog.h"

#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStringList>
#include <algorithm>

#include "app/ControlIds.h"
#include "app/qt/AppIcon.h"
#include "app/qt/DropDownList.h"
#include "app/qt/StaticText.h"

namespace zentrel::app {

namespace {

// Turns a DialogTemplate into a fixed-size Qt window and stands between the widgets and a
// DialogHandler. The constructor settles the font first, derives the base units from it, and then
// creates the controls; Run lets the handler fill them and enters the modal loop. User actions
// reach the handler as events, and the handler answers through the id-based setters and getters,
// which look widgets up in controls_. The window closes when the handler calls EndDialog: Escape,
// Enter and the close box only ask it, and ended_, running_ and result_ record the outcome.
constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

std::string FromQt(const QString& text) { return text.toUtf8().toStdString(); }

// Breaks a button caption into lines that fit width, at blanks; leading blanks
// stay in front of the first word, as the platform wraps button texts.
QString WrapCaption(const QString& caption, const QFontMetrics& metrics, int width) {
  qsizetype lead = 0;
  while (lead < caption.size() && caption[lead] == QLatin1Char(' ')) {
    ++lead;
  }
  const QStringList words = caption.mid(lead).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // An empty or all-blank caption has no first word to start a line with, so it is returned as it
  // is.
  if (words.isEmpty()) {
    return caption;
  }
  QStringList lines;
  QString line = caption.left(lead) + words.front();
  for (qsizetype i = 1; i < words.size(); ++i) {
    const QString candidate = line + QLatin1Char(' ') + words[i];
    // Lines break only between words, so a single word wider than the button keeps a line of its
    // own. "  Invert Selection" becomes "  Invert" and "Selection" when the whole does not fit.
    if (metrics.horizontalAdvance(candidate) > width) {
      lines << line;
      line = words[i];
    } else {
      line = candidate;
    }
  }
  lines << line;
  return lines.join(QLatin1Char('\n'));
}

// Right alignment wins when both flags are set. The result is horizontal only; callers add the
// vertical part.
Qt::Alignment TextAlignment(std::uint32_t styles) {
  Qt::Alignment alignment = (styles & style::kCentered) != 0 ? Qt::AlignHCenter : Qt::AlignLeft;
  if ((styles & style::kRightAligned) != 0) {
    alignment = Qt::AlignRight;
  }
  return alignment;
}

// A fixed one-line text wider than its place in this font grows sideways.
QRect FittedTextGeometry(const PixelRect& rect, const QString& text, const QFontMetrics& metrics, std::uint32_t styles) {
  const PixelRect fitted = zentrel::app::FittedTextRect(rect, metrics.horizontalAdvance(text), metrics.height(), styles);
  return QRect(fitted.x, fitted.y, fitted.width, fitted.height);
}

}  // namespace

QtDialog::QtDialog(const DialogTemplate& dialog, DialogHandler& handler, QWidget* owner)
    : QDialog(owner), handler_(handler), resourceId_(dialog.resourceId) {
  // CustomizeWindowHint turns off Qt's default title bar buttons, so those added below appear only
  // if the template asks for them.
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if ((dialog.windowStyles & window_style::kSystemMenu) != 0) {
    flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  }
  if ((dialog.windowStyles & window_style::kMinimizeBox) != 0) {
    flags |= Qt::WindowMinimizeButtonHint;
  }
  if ((dialog.windowStyles & window_style::kAppWindow) != 0) {
    // The window type is a value within a mask, not a single flag. Dialog has to be cleared first,
    // since its bits include those of Window and would otherwise remain.
    flags = (flags & ~Qt::WindowType_Mask) | Qt::Window;
  }
  setWindowFlags(flags);
  setWindowTitle(ToQt(dialog.caption));
  setObjectName(QStringLiteral("dialog%1").arg(dialog.resourceId));

  // The template's point size at this screen's resolution, in the desktop's
  // ordinary sans-serif family.
  font_ = QApplication::font();
  // Adding 36, half of 72, rounds to the nearest pixel: 8 points at 96 dpi give (768 + 36) / 72 =
  // 11.
  const int pixels = (dialog.fontPointSize * logicalDpiY() + 36) / 72;
  font_.setPixelSize(std::max(pixels, 1));
  setFont(font_);
  const QFontMetrics metrics(font_);
  // Measured with the font chosen above. Both base units must be set before the window size and
  // the controls are converted to pixels.
  baseUnits_.averageCharWidth = AverageCharWidthFromAlphabet(metrics.horizontalAdvance(QLatin1String(kAlphabet)));
  baseUnits_.charHeight = metrics.height();

  setFixedSize(baseUnits_.ToPixelsX(dialog.width), baseUnits_.ToPixelsY(dialog.height));
  BuildControls(dialog);
}

// Makes one pass over the template, carrying the open radio group and the last tab stop from row
// to row. Widgets are placed at absolute positions without a layout, which is why the window has a
// fixed size.
void QtDialog::BuildControls(const DialogTemplate& dialog) {
  const QFontMetrics metrics(font_);
  QWidget* previousTabStop = nullptr;
  std::vector<QWidget*> groupBoxes;
  QButtonGroup* radioGroup = nullptr;

  for (const ControlTemplate& control : dialog.controls) {
    const PixelRect rect = baseUnits_.ToPixels(control.x, control.y, control.width, control.height);
    const QString caption = ToQt(control.caption);
    const int id = control.id;
    QWidget* widget = nullptr;
    if ((control.styles & style::kGroup) != 0) {
      radioGroup = nullptr;  // a new group of radios starts here
    }

    switch (control.kind) {
      case ControlKind::GroupBox: {
        auto* box = new QGroupBox(caption, this);
        groupBoxes.push_back(box);
        widget = box;
        break;
      }
      case ControlKind::PushButton: {
        auto* button = new QPushButton(this);
        // Leaves half an average character free on each side: with a width of 6, a 75-pixel button
        // has 69 pixels for text.
        const int textWidth = rect.width - 2 * baseUnits_.averageCharWidth / 2;
        button->setText((control.styles & style::kMultiline) != 0 ? WrapCaption(caption, metrics, textWidth) : caption);
        // Buttons in a QDialog are auto-default unless told otherwise. Switching that off leaves
        // the meaning of Enter to keyPressEvent.
        button->setAutoDefault(false);
        button->setDefault(id == 1 && (control.styles & style::kDefaultButton) != 0);
        // Ids 1 and 2 take the same handler calls as Enter and Escape, so a button and its key
        // cannot behave differently. The id is captured by value because the lambda outlives this
        // loop.
        connect(button, &QPushButton::clicked, this, [this, id] {
          if (id == 1) {
            handler_.OnOK();
          } else if (id == 2) {
            handler_.OnCancel();
          } else {
            handler_.OnControlEvent(id, ControlEvent::Clicked);
          }
        });
        widget = button;
        break;
      }
      case ControlKind::AutoRadioButton: {
        auto* radio = new QRadioButton(caption, this);
        // All radio buttons share the dialog as parent, so without explicit groups Qt would treat
        // them as one exclusive set.
        if (radioGroup == nullptr) {
          radioGroup = new QButtonGroup(this);
          radioGroups_.push_back(radioGroup);
        }
        radioGroup->addButton(radio);
        // clicked fires for the user's action but not for setChecked, so CheckRadio and SetCheck
        // raise no event.
        connect(radio, &QRadioButton::clicked, this, [this, id] { handler_.OnControlEvent(id, ControlEvent::Clicked); });
        widget = radio;
        break;
      }
      case ControlKind::AutoCheckBox: {
        auto* box = new QCheckBox(caption, this);
        connect(box, &QCheckBox::clicked, this, [this, id] { handler_.OnControlEvent(id, ControlEvent::Clicked); });
        widget = box;
        break;
      }
      case ControlKind::StaticText: {
        // Texts the program sets stay in their place; fixed texts wrap.
        auto* label = new StaticText(caption, id != kNoId, this);
        label->setAlignment(TextAlignment(control.styles) | Qt::AlignTop);
        widget = label;
        break;
      }
      case ControlKind::DropDownList: {
        auto* list = new DropDownList(this, [this, id] { handler_.OnControlEvent(id, ControlEvent::DropDownClosed); });
        // The template's height includes the opened list; the closed box is one
        // line high and the opened list shows as many items as fit below it.
        const int closedHeight = metrics.height() + 8;
        // With a line height of 13 the closed box is 21 high, and a template height of 100 pixels
        // leaves (100 - 21) / 15 = 5 visible items. At least one is kept for short templates.
        list->setMaxVisibleItems(std::max(1, (rect.height - closedHeight) / (metrics.height() + 2)));
        list->setGeometry(rect.x, rect.y, rect.width, closedHeight);
        widget = list;
        break;
      }
      case ControlKind::EditBox: {
        auto* edit = new QLineEdit(this);
        edit->setAlignment(TextAlignment(control.styles) | Qt::AlignVCenter);
        // Unlike clicked, textChanged also fires when the program sets the text, so a handler that
        // calls SetText is entered again before its first call returns.
        connect(edit, &QLineEdit::textChanged, this, [this, id] { handler_.OnControlEvent(id, ControlEvent::TextChanged); });
        widget = edit;
        break;
      }
      case ControlKind::ListBox: {
        auto* list = new QListWidget(this);
        // In MultiSelection mode a plain click toggles one row and leaves the others as they are.
        list->setSelectionMode((control.styles & style::kMultipleSelect) != 0 ? QAbstractItemView::MultiSelection
                                                                               : QAbstractItemView::SingleSelection);
        // Rows must stay in the order they were added, because callers address them by the
        // position AppendListBox returned.
        list->setSortingEnabled(false);
        list->setUniformItemSizes(true);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setVerticalScrollBarPolicy((control.styles & style::kVScroll) != 0 ? Qt::ScrollBarAsNeeded
                                                                                 : Qt::ScrollBarAlwaysOff);
        widget = list;
        break;
      }
    }

    if (control.kind == ControlKind::StaticText && id == kNoId) {
      widget->setGeometry(FittedTextGeometry(rect, caption, metrics, control.styles));
    } else if (control.kind != ControlKind::DropDownList) {
      widget->setGeometry(rect.x, rect.y, rect.width, rect.height);
    }
    // Only controls with an id can be found later. If an id occurs twice, the later widget
    // replaces the earlier one in the map.
    if (id != kNoId) {
      widget->setObjectName(QStringLiteral("control%1").arg(id));
      controls_[id] = widget;
    }
    if (control.kind == ControlKind::GroupBox || control.kind == ControlKind::StaticText) {
      widget->setFocusPolicy(Qt::NoFocus);
    } else if ((control.styles & style::kTabStop) == 0) {
      // Still usable with the mouse, but skipped by the Tab key.
      widget->setFocusPolicy(Qt::ClickFocus);
    } else {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previousTabStop != nullptr) {
        // Linking each tab stop to the one before it makes the Tab order follow the template.
        setTabOrder(previousTabStop, widget);
      }
      previousTabStop = widget;
    }
  }
  // Group boxes are frames drawn behind the controls they surround.
  for (QWidget* box : groupBoxes) {
    box->lower();
  }
}

QWidget* QtDialog::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

// Gives null for an unknown id, as Control does. The callers' casts pass null through, so an
// unknown id or a control of the wrong kind changes nothing, or yields an empty, false or -1
// answer.
QWidget* QtDialog::Require(int id) const { return Control(id); }

void QtDialog::SetText(int id, const std::string& text) {
  QWidget* widget = Require(id);
  const QString value = ToQt(text);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    // Has to be compared before setText, which signals only a real change. Setting "300" over
    // "100" is reported by Qt's signal, setting "300" over "300" by the call below, so the handler
    // hears of it either way.
    const bool unchanged = edit->text() == value;
    edit->setText(value);
    if (unchanged) {
      // The platform reports every text set by the program as a change.
      handler_.OnControlEvent(id, ControlEvent::TextChanged);
    }
  } else if (auto* label = dynamic_cast<StaticText*>(widget)) {
    label->SetFullText(value);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(value);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(value);
  }
}

std::string QtDialog::Text(int id) const {
  QWidget* widget = Require(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    return FromQt(edit->text());
  }
  if (auto* label = dynamic_cast<StaticText*>(widget)) {
    return FromQt(label->FullText());
  }
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    return FromQt(button->text());
  }
  if (auto* list = qobject_cast<QComboBox*>(widget)) {
    return FromQt(list->currentText());
  }
  // Reached for an unknown id and for kinds not tested above, such as a list box.
  return {};
}

void QtDialog::Enable(int id, bool enabled) {
  if (QWidget* widget = Require(id)) {
    widget->setEnabled(enabled);
  }
}

bool QtDialog::IsEnabled(int id) const {
  QWidget* widget = Require(id);
  return widget != nullptr && widget->isEnabled();
}

void QtDialog::SetFocus(int id) {
  if (QWidget* widget = Require(id)) {
    widget->setFocus(Qt::OtherFocusReason);
  }
}

// Checks checkId and clears the other radio buttons from firstId to lastId, so the ids of a set
// must lie in one range. Ids in between that are no radio buttons are skipped, and a checkId
// outside the range leaves the whole range cleared.
void QtDialog::CheckRadio(int firstId, int lastId, int checkId) {
  // Exclusive groups refuse to clear their checked button, so they are opened
  // while the range is set.
  for (QButtonGroup* group : radioGroups_) {
    group->setExclusive(false);
  }
  for (int id = firstId; id <= lastId; ++id) {
    if (auto* radio = qobject_cast<QRadioButton*>(Control(id))) {
      radio->setChecked(id == checkId);
    }
  }
  for (QButtonGroup* group : radioGroups_) {
    group->setExclusive(true);
  }
}

// Passing false has no effect on the checked radio button of an exclusive group; only CheckRadio
// opens the groups to clear one.
void QtDialog::SetCheck(int id, bool checked) {
  if (auto* button = qobject_cast<QAbstractButton*>(Require(id))) {
    button->setChecked(checked);
  }
}

bool QtDialog::IsChecked(int id) const {
  auto* button = qobject_cast<QAbstractButton*>(Require(id));
  return button != nullptr && button->isChecked();
}

void QtDialog::ClearDropDown(int id) {
  if (auto* list = qobject_cast<QComboBox*>(Require(id))) {
    list->clear();
  }
}

// Qt selects the first entry added to an empty list by itself, so set the wanted choice after
// filling.
void QtDialog::AppendDropDown(int id, const std::string& text) {
  if (auto* list = qobject_cast<QComboBox*>(Require(id))) {
    list->addItem(ToQt(text));
  }
}

void QtDialog::SelectDropDown(int id, int position) {
  if (auto* list = qobject_cast<QComboBox*>(Require(id))) {
    // Index -1 shows no choice. With three entries, position 3 or -5 therefore clears the
    // selection.
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
  }
}

int QtDialog::DropDownSelection(int id) const {
  auto* list = qobject_cast<QComboBox*>(Require(id));
  return list == nullptr ? -1 : list->currentIndex();
}

// Returns the new row's position, for use with the selection calls below, or -1 if there is no
// such list box.
int QtDialog::AppendListBox(int id, const std::string& text) {
  auto* list = qobject_cast<QListWidget*>(Require(id));
  if (list == nullptr) {
    return -1;
  }
  list->addItem(ToQt(text));
  return list->count() - 1;
}

void QtDialog::SetListBoxSelected(int id, int position, bool selected) {
  auto* list = qobject_cast<QListWidget*>(Require(id));
  // item() returns null outside the list, so the range is checked before it is used.
  if (list == nullptr || position < 0 || position >= list->count()) {
    return;
  }
  list->item(position)->setSelected(selected);
}

bool QtDialog::IsListBoxSelected(int id, int position) const {
  auto* list = qobject_cast<QListWidget*>(Require(id));
  if (list == nullptr || position < 0 || position >= list->count()) {
    return false;
  }
  return list->item(position)->isSelected();
}

// Collects selected rows from the top and stops at maxCount: with rows 1, 4 and 6 selected and a
// limit of 2 the result is 1 and 4. A limit of zero or less gives an empty list.
std::vector<int> QtDialog::ListBoxSelection(int id, int maxCount) const {
  std::vector<int> positions;
  auto* list = qobject_cast<QListWidget*>(Require(id));
  if (list == nullptr) {
    return positions;
  }
  for (int row = 0; row < list->count() && static_cast<int>(positions.size()) < maxCount; ++row) {
    if (list->item(row)->isSelected()) {
      positions.push_back(row);
    }
  }
  return positions;
}

// The rectangle is in pixels, unlike the template's dialog units, so it does not grow with the
// font.
void QtDialog::CreateProgressBar(int id, PixelRect rect) {
  auto* bar = new QProgressBar(this);
  bar->setObjectName(QStringLiteral("control%1").arg(id));
  bar->setTextVisible(false);
  bar->setGeometry(rect.x, rect.y, rect.width, rect.height);
  bar->setFocusPolicy(Qt::NoFocus);
  // Qt does not show a child by itself when it is added to a window that is already visible.
  bar->show();
  controls_[id] = bar;
}

void QtDialog::SetProgressRange(int id, int low, int high) {
  if (auto* bar = qobject_cast<QProgressBar*>(Require(id))) {
    bar->setRange(low, high);
  }
}

void QtDialog::SetProgressPosition(int id, int position) {
  if (auto* bar = qobject_cast<QProgressBar*>(Require(id))) {
    // QProgressBar ignores values outside its range. Clamping shows an overshoot as a full bar
    // instead: 130 in a range of 0 to 100 becomes 100.
    bar->setValue(std::clamp(position, bar->minimum(), bar->maximum()));
  }
}

void QtDialog::SetIcon(int iconId) {
  if (iconId == ids::kAppIcon) {
    setWindowIcon(AppIcon());
  }
}

// These entries appear in the context menu, and F1 runs the first of them, so the order of the
// calls matters.
void QtDialog::AppendSystemMenuItem(int command, const std::string& text) { systemMenu_.emplace_back(command, text); }

void QtDialog::AppendMenuCommand(const MenuCommand& item) {
  auto* action = new QAction(ToQt(item.text), this);
  // The stored command number is how SetMenuCommandChecked finds this action again.
  action->setData(item.command);
  action->setCheckable(item.checkable);
  action->setChecked(item.checked);
  action->setProperty("separatorBefore", item.separatorBefore);
  if (!item.shortcut.empty()) {
    action->setShortcut(QKeySequence(ToQt(item.shortcut)));
    action->setShortcutContext(Qt::WindowShortcut);
  }
  // The window's logic keeps the check mark: it sets it again when it has acted.
  connect(action, &QAction::triggered, this, [this, command = item.command] { handler_.OnSystemCommand(command); });
  addAction(action);  // so that the shortcut works without the menu open
  menuActions_.push_back(action);
}

void QtDialog::SetMenuCommandChecked(int command, bool checked) {
  for (QAction* action : menuActions_) {
    if (action->data().toInt() == command) {
      // setChecked does not emit triggered, so updating the mark does not run the command again.
      action->setChecked(checked);
    }
  }
}

// The latest result is kept even if the window has already ended, but done() is called at most
// once. During OnInitDialog the loop is not running yet, so only the flags are set and Run returns
// without showing the window.
void QtDialog::EndDialog(int result) {
  result_ = result;
  if (ended_) {
    return;
  }
  // Set before done(), so that a close event arriving meanwhile is accepted without asking the
  // handler again.
  ended_ = true;
  if (running_) {
    done(result);
  }
}

// The close is queued, so it runs from the event loop after the current handler has returned. It
// then takes the same path as the close box, through closeEvent and OnCancel.
void QtDialog::PostClose() {
  QMetaObject::invokeMethod(this, [this] { close(); }, Qt::QueuedConnection);
}

// repaint() draws at once, whereas update() would wait for the event loop, which a long task may
// be holding up.
void QtDialog::RepaintNow() { repaint(); }

// The handler fills the controls before the window appears. ended_ is not reset here, so a dialog
// object serves for one run.
int QtDialog::Run() {
  handler_.OnInitDialog(*this);
  if (ended_) {
    return result_;
  }
  running_ = true;
  exec();
  running_ = false;
  return result_;
}

void QtDialog::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
      // Handled here because QDialog's own Escape would dismiss the window without asking the
      // handler.
      handler_.OnCancel();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      // A focused push button takes Enter; anywhere else it means OK.
      if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
        button->click();
      } else {
        handler_.OnOK();
      }
      return;
    case Qt::Key_F1:
      if (!systemMenu_.empty()) {
        handler_.OnSystemCommand(systemMenu_.front().first);
        return;
      }
      break;
    default:
      break;
  }
  QDialog::keyPressEvent(event);
}

// OnCancel agrees to closing by calling EndDialog, which sets ended_. If it does not, the event is
// ignored and the window stays open.
void QtDialog::closeEvent(QCloseEvent* event) {
  if (!ended_) {
    handler_.OnCancel();
  }
  if (ended_) {
    event->accept();
  } else {
    event->ignore();
  }
}

void QtDialog::contextMenuEvent(QContextMenuEvent* event) {
  if (systemMenu_.empty() && menuActions_.empty()) {
    QDialog::contextMenuEvent(event);
    return;
  }
  QMenu menu(this);
  for (const auto& [command, text] : systemMenu_) {
    // This action belongs to the temporary menu and disappears with it, whereas those in
    // menuActions_ belong to the window and are only lent to the menu.
    QAction* action = menu.addAction(ToQt(text));
    action->setData(command);
  }
  for (QAction* action : menuActions_) {
    if (action->property("separatorBefore").toBool()) {
      menu.addSeparator();
    }
    menu.addAction(action);
  }
  // Blocks until the menu closes, and gives null when it is dismissed without a choice.
  QAction* chosen = menu.exec(event->globalPos());
  // The commands' own actions report through their triggered signal.
  if (chosen != nullptr && std::find(menuActions_.begin(), menuActions_.end(), chosen) == menuActions_.end()) {
    handler_.OnSystemCommand(chosen->data().toInt());
  }
}

}  // namespace zentrel::app
