#include "app/data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVariant>

#include "app/dialog.h"
#include "app/dialog_window.h"

namespace vorn::app {
namespace {

template <class Widget>
Widget* ControlOf(CDataExchange* pDX, int id) {
  return qobject_cast<Widget*>(pDX->m_pDlgWnd->GetDlgItem(id));
}

const std::vector<QAbstractButton*>* RadioGroupOf(CDataExchange* pDX, int id) {
  DialogWindow* window = pDX->m_pDlgWnd->Window();
  if (!window) return nullptr;
  auto it = window->Controls().radioGroups.find(id);
  return it == window->Controls().radioGroups.end() ? nullptr : &it->second;
}

// A control remembers the text it was given and the bytes that text came from, so that a
// text the user left as it was goes back byte for byte, also when it is not valid UTF-8 and
// the control can only show a stand-in for some of its bytes.
constexpr const char* kShownText = "vornShownText";
constexpr const char* kShownBytes = "vornShownBytes";

void RememberShown(QWidget& control, const QString& shown, const std::string& bytes) {
  control.setProperty(kShownText, shown);
  control.setProperty(kShownBytes, QByteArray::fromStdString(bytes));
}

std::string TakenBack(const QWidget& control, const QString& current) {
  QVariant shown = control.property(kShownText);
  if (shown.isValid() && shown.toString() == current) {
    return control.property(kShownBytes).toByteArray().toStdString();
  }
  return current.toStdString();
}

QStringList ItemsOf(const QComboBox& combo) {
  QStringList items;
  for (int i = 0; i < combo.count(); ++i) items.push_back(combo.itemText(i));
  return items;
}

}  // namespace

int FindItemStartingWith(const QStringList& items, const std::string& text) {
  QString prefix = QString::fromStdString(text);
  for (int i = 0; i < items.size(); ++i) {
    if (items[i].startsWith(prefix, Qt::CaseInsensitive)) return i;
  }
  return -1;
}

void DDX_Control(CDataExchange* pDX, int id, CButton& button) {
  if (!button.m_pButton) button.m_pButton = ControlOf<QPushButton>(pDX, id);
}

void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& progress) {
  if (!progress.IsBound()) progress.Attach(ControlOf<QProgressBar>(pDX, id));
}

void DDX_Text(CDataExchange* pDX, int id, std::string& value) {
  auto* edit = ControlOf<QLineEdit>(pDX, id);
  if (!edit) return;
  if (pDX->m_bSaveAndValidate) {
    value = TakenBack(*edit, edit->text());
  } else {
    edit->setText(QString::fromStdString(value));
    RememberShown(*edit, edit->text(), value);
  }
}

void DDX_CBString(CDataExchange* pDX, int id, std::string& value) {
  auto* combo = ControlOf<QComboBox>(pDX, id);
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    value = TakenBack(*combo, combo->currentText());
    return;
  }
  int index = FindItemStartingWith(ItemsOf(*combo), value);
  combo->setCurrentIndex(index);
  if (index < 0) combo->setEditText(QString::fromStdString(value));
  // A selected item goes back whole, as the list holds it.
  RememberShown(*combo, combo->currentText(),
                index < 0 ? value : combo->currentText().toStdString());
}

void DDX_Radio(CDataExchange* pDX, int id, std::int32_t& value) {
  const std::vector<QAbstractButton*>* buttons = RadioGroupOf(pDX, id);
  if (!buttons) return;
  if (pDX->m_bSaveAndValidate) {
    value = -1;
    for (std::size_t i = 0; i < buttons->size(); ++i) {
      if ((*buttons)[i]->isChecked()) value = static_cast<std::int32_t>(i);
    }
    return;
  }
  // An exclusive group would keep one button checked; checking none needs it open briefly.
  QButtonGroup* group = buttons->front()->group();
  if (group) group->setExclusive(false);
  for (std::size_t i = 0; i < buttons->size(); ++i) {
    (*buttons)[i]->setChecked(static_cast<std::int32_t>(i) == value);
  }
  if (group) group->setExclusive(true);
}

}  // namespace vorn::app
