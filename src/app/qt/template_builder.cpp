// Builds a dialog window's Qt widgets from its template.
#include "app/qt/template_builder.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <algorithm>

#include "app/object_names.h"
#include "app/qt/qt_host.h"
#include "res/resource_ids.h"

namespace vorn::app {
namespace {

using res::ControlKind;
using res::ControlTemplate;

// Passes the length along because a string_view need not end in a null character.
QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Sorted lists compare character by character without regard to case; equal texts keep
// the order they were added in.
QStringList ListItems(const ControlTemplate& c) {
  QStringList items;
  for (std::string_view item : c.items) items.push_back(Text(item));
  if (c.style & res::kSorted) {
    std::stable_sort(items.begin(), items.end(), [](const QString& a, const QString& b) {
      return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
  }
  return items;
}

QWidget* MakeComboBox(const ControlTemplate& c, QWidget& parent) {
  auto* combo = new QComboBox(&parent);
  combo->setEditable(true);
  combo->setInsertPolicy(QComboBox::NoInsert);  // typed text stays text, never a new item
  combo->setCompleter(nullptr);                 // and is kept exactly as typed
  combo->addItems(ListItems(c));
  // Qt selects the first item when a list is added to an empty combo box; -1 undoes that, so the
  // field starts blank.
  combo->setCurrentIndex(-1);
  return combo;
}

QWidget* MakeEdit(const ControlTemplate& c, QWidget& parent) {
  auto* edit = new QLineEdit(Text(c.text), &parent);
  if (c.style & res::kCentred) edit->setAlignment(Qt::AlignCenter);
  edit->setReadOnly((c.style & res::kReadOnly) != 0);
  edit->setFrame((c.style & res::kBorder) != 0);
  return edit;
}

QWidget* MakeProgressBar(const ControlTemplate&, QWidget& parent) {
  auto* bar = new QProgressBar(&parent);
  bar->setTextVisible(false);
  bar->setRange(0, 100);
  bar->setValue(0);
  return bar;
}

QWidget* MakeIcon(const ControlTemplate&, QWidget& parent) {
  auto* label = new QLabel(&parent);
  label->setPixmap(AppIcon().pixmap(32, 32));
  return label;
}

QWidget* MakeControl(const ControlTemplate& c, QWidget& parent) {
  switch (c.kind) {
    case ControlKind::kPushButton:
      return new QPushButton(Text(c.text), &parent);
    case ControlKind::kDefPushButton: {
      auto* button = new QPushButton(Text(c.text), &parent);
      button->setDefault(true);
      // Qt moves the default to a focused button; the template's own default is kept here.
      button->setProperty("templateDefault", true);
      return button;
    }
    case ControlKind::kStaticText:
      return new QLabel(Text(c.text), &parent);
    case ControlKind::kGroupBox:
      return new QGroupBox(Text(c.text), &parent);
    case ControlKind::kComboBox:
      return MakeComboBox(c, parent);
    case ControlKind::kEdit:
      return MakeEdit(c, parent);
    case ControlKind::kAutoRadioButton: {
      auto* radio = new QRadioButton(Text(c.text), &parent);
      radio->setAutoExclusive(false);  // its group decides, not its parent
      return radio;
    }
    case ControlKind::kProgressBar:
      return MakeProgressBar(c, parent);
    case ControlKind::kIcon:
      return MakeIcon(c, parent);
  }
  // A new ControlKind needs a case above, since BuildFromTemplate dereferences whatever is
  // returned here.
  return nullptr;
}

// The control must already be a child of the window with the template's font set: a combo box's
// size hint depends on the font it inherits.
QRect Geometry(const ControlTemplate& c, QWidget& control, DialogBaseUnits units) {
  QRect r(DialogUnitsToPixelsX(c.x, units), DialogUnitsToPixelsY(c.y, units),
          DialogUnitsToPixelsX(c.cx, units), DialogUnitsToPixelsY(c.cy, units));
  // A combo box's height counts its dropped list; the closed box is as high as its font needs.
  if (c.kind == ControlKind::kComboBox) r.setHeight(control.sizeHint().height());
  // An icon control takes the icon's own size.
  if (c.kind == ControlKind::kIcon) r.setSize(QSize(32, 32));
  return r;
}

// StrongFocus takes both Tab and clicks, ClickFocus clicks alone. BuildFromTemplate reads
// StrongFocus back as the mark of a tab stop, so the kinds refused here stay out of the tab order
// even when their style has kTabStop.
Qt::FocusPolicy FocusPolicy(const ControlTemplate& c) {
  if (c.kind == ControlKind::kStaticText || c.kind == ControlKind::kGroupBox ||
      c.kind == ControlKind::kIcon || c.kind == ControlKind::kProgressBar) {
    return Qt::NoFocus;
  }
  return (c.style & res::kTabStop) ? Qt::StrongFocus : Qt::ClickFocus;
}

// Gathers radio buttons into groups: a group runs from a control that starts a group up to
// the next one that does.
void GroupRadios(const res::DialogTemplate& tmpl, BuiltControls& built, QWidget& window) {
  int leader = 0;
  bool inGroup = false;
  for (std::size_t i = 0; i < tmpl.controls.size(); ++i) {
    const ControlTemplate& c = tmpl.controls[i];
    // Tested before the kind, so a label or group box that carries kGroup ends the running group
    // too. Radios 10 (kGroup), 11 and 12 (kGroup) give two groups: 10 with 10 and 11, and 12
    // alone.
    if (c.style & res::kGroup) inGroup = false;
    if (c.kind != ControlKind::kAutoRadioButton) continue;
    if (!inGroup) {
      leader = c.id;
      inGroup = true;
    }
    // inOrder runs parallel to tmpl.controls, so index i is the same control in both; the cast
    // holds because MakeControl makes a QRadioButton for this kind.
    built.radioGroups[leader].push_back(static_cast<QAbstractButton*>(built.inOrder[i]));
  }
  for (auto& [id, buttons] : built.radioGroups) {
    // A QButtonGroup is exclusive by default, which replaces the autoExclusive that MakeControl
    // turned off. Each button's id is its position in the group, from 0.
    auto* group = new QButtonGroup(&window);
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      group->addButton(buttons[i], static_cast<int>(i));
    }
  }
}

}  // namespace

QFont TemplateFont(const res::DialogTemplate& tmpl) {
  QFont font = QApplication::font();
  font.setPointSize(tmpl.fontPointSize);
  return font;
}

DialogBaseUnits BaseUnitsOf(const QFont& font) {
  QFontMetrics metrics(font);
  int letters = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halving after adding 1 rounds the average over 52 letters: a width of 390 gives 15, then 16 /
  // 2 = 8, for a true average of 7.5.
  return {(letters / 26 + 1) / 2, metrics.height()};
}

BuiltControls BuildFromTemplate(QWidget& window, const res::DialogTemplate& tmpl) {
  QFont font = TemplateFont(tmpl);
  window.setFont(font);
  window.setWindowTitle(Text(tmpl.caption));
  DialogBaseUnits units = BaseUnitsOf(font);
  window.setFixedSize(DialogUnitsToPixelsX(tmpl.cx, units), DialogUnitsToPixelsY(tmpl.cy, units));

  BuiltControls built;
  QWidget* previousTabStop = nullptr;
  for (const ControlTemplate& c : tmpl.controls) {
    QWidget* control = MakeControl(c, window);
    control->setObjectName(app::ControlObjectName(c.id));
    control->setProperty("vornId", c.id);
    control->setGeometry(Geometry(c, *control, units));
    control->setFocusPolicy(FocusPolicy(c));
    built.inOrder.push_back(control);
    // IDC_STATIC is shared by controls that need no lookup, so it gets no entry; they are still in
    // inOrder. Should another id repeat, the later control replaces the earlier one.
    if (c.id != res::IDC_STATIC) built.byId[c.id] = control;
    // Links each tab stop to the one before it, so Tab follows template order and skips the
    // controls between them.
    if (control->focusPolicy() == Qt::StrongFocus) {
      if (previousTabStop) QWidget::setTabOrder(previousTabStop, control);
      if (!built.firstTabStop) built.firstTabStop = control;
      previousTabStop = control;
    }
  }
  // Has to follow the loop, because it looks the buttons up in the finished inOrder.
  GroupRadios(tmpl, built, window);
  return built;
}

}  // namespace vorn::app
