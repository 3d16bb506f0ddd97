#include "app/data_exchange.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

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
    value = edit->text().toStdString();
  } else {
    edit->setText(QString::fromStdString(value));
  }
}

void DDX_CBString(CDataExchange* pDX, int id, std::string& value) {
  auto* combo = ControlOf<QComboBox>(pDX, id);
  if (!combo) return;
  if (pDX->m_bSaveAndValidate) {
    value = combo->currentText().toStdString();
    return;
  }
  int index = FindItemStartingWith(ItemsOf(*combo), value);
  combo->setCurrentIndex(index);
  if (index < 0) combo->setEditText(QString::fromStdString(value));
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
