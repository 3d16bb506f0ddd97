#pragma once
// Moves member values between a dialog object and its window's controls, one control by id.

#include <cstdint>
#include <string>

#include "app/progress_ctrl.h"

namespace vorn::app {

class CDialog;

class CDataExchange {
 public:
  CDataExchange(CDialog& dialog, bool saveAndValidate)
      : m_pDlgWnd(&dialog), m_bSaveAndValidate(saveAndValidate) {}

  CDialog* m_pDlgWnd;
  bool m_bSaveAndValidate;  // true: controls to members
};

// A button bound to its control; used for nothing but the binding.
struct CButton {
  int m_nID = 0;  // 0 while unbound
};

void DDX_Control(CDataExchange* pDX, int id, CButton& button);
void DDX_Control(CDataExchange* pDX, int id, CProgressCtrl& progress);
// An edit box's text. A text taken back as it was shown comes back as the very bytes it was
// given, also when they are not valid UTF-8; an edited one comes back in UTF-8.
void DDX_Text(CDataExchange* pDX, int id, std::string& value);
// A combo box: towards the control, the first item in the shown order that begins with the
// text, case ignored, is selected, else the text stands in the edit field; back, the edit
// field's text exactly, byte for byte when it is as it was shown (as DDX_Text).
void DDX_CBString(CDataExchange* pDX, int id, std::string& value);
// The index of the checked button in the radio group that begins with id; -1 for none.
void DDX_Radio(CDataExchange* pDX, int id, std::int32_t& value);

}  // namespace vorn::app
