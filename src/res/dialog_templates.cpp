// The dialog templates of every window.
#include "res/dialog_template.h"
#include "res/resource_ids.h"

namespace vorn::res {
namespace {

using K = ControlKind;

// The icon row passes an empty item list only to reach the resource field behind it.
constexpr ControlTemplate kAboutControls[] = {
    {K::kIcon, IDC_STATIC, "", 11, 17, 20, 20, 0, {}, IDR_MAINFRAME},
    {K::kStaticText, IDC_STATIC, "vorn Version 1.0", 40, 10, 119, 8, 0},
    {K::kDefPushButton, IDOK, "OK", 178, 7, 50, 14, kTabStop},
};

constexpr DialogTemplate kAboutBox{IDD_ABOUTBOX,
                                   "About vorn",
                                   "MS Sans Serif",
                                   8,
                                   0,
                                   0,
                                   235,
                                   55,
                                   kCaption | kSysMenu | kModalFrame,
                                   kAboutControls};

// Tabbing follows the rows, not the positions: it starts at Exit, at y 128, goes up the window to
// Port Setting at y 23, and ends at the status field.
constexpr ControlTemplate kMainControls[] = {
    {K::kPushButton, IDCANCEL, "Exit", 86, 128, 50, 14, kTabStop},
    {K::kPushButton, IDC_DOWNLOAD, "Download", 86, 59, 50, 14, kTabStop},
    {K::kPushButton, IDC_INITIATE_PORT, "Initiate port", 86, 41, 50, 14, kTabStop},
    {K::kPushButton, IDC_PORT_SETTING, "Port Setting", 86, 23, 50, 14, kTabStop},
    {K::kEdit, IDC_STATUS, "", 17, 23, 40, 14, kTabStop | kCentred | kBorder},
};

constexpr DialogTemplate kMainDialog{IDD_VORN_DIALOG,
                                     "vorn",
                                     "MS Sans Serif",
                                     8,
                                     0,
                                     0,
                                     143,
                                     149,
                                     kCaption | kSysMenu | kModalFrame | kVisible | kAppWindow,
                                     kMainControls};

constexpr std::string_view kPorts[] = {"Com1", "Com2", "Com3", "Com4"};
constexpr std::string_view kSpeeds[] = {"110",   "300",    "600",    "1200",  "2400",  "4800",
                                        "9600",  "14400",  "19200",  "28800", "38400", "56000",
                                        "57600", "115200", "128000", "256000"};
constexpr std::string_view kDataBits[] = {"4", "5", "6", "7", "8"};
constexpr std::string_view kParities[] = {"Even", "Odd", "None", "Mark", "Space"};
constexpr std::string_view kStopBits[] = {"1", "1.5", "2"};

// kSorted shows a list in order of text, so an entry's place on screen is not its index in the
// array. Speeds begin 110, 115200, 1200, 128000; parities show as Even, Mark, None, Odd, Space.
constexpr std::uint32_t kCombo = kTabStop | kSorted | kVScroll;

// Echo's Off starts a radio group and On, without kGroup, belongs to it; the Flow Control box's
// kGroup ends it. None starts the next group, which runs to the last row, so a control added after
// Xon/RTS needs kGroup to stay out of it.
constexpr ControlTemplate kSetPortControls[] = {
    {K::kDefPushButton, IDOK, "OK", 159, 7, 50, 14, kTabStop},
    {K::kPushButton, IDCANCEL, "Cancel", 159, 24, 50, 14, kTabStop},
    {K::kStaticText, IDC_STATIC, "Port", 13, 22, 14, 8, kGroup},
    {K::kComboBox, IDC_PORT, "", 33, 19, 48, 30, kCombo, kPorts},
    {K::kGroupBox, IDC_STATIC, "Maximum Speed", 7, 38, 94, 39, 0},
    {K::kComboBox, IDC_SPEED, "", 13, 53, 82, 30, kCombo, kSpeeds},
    {K::kGroupBox, IDC_STATIC, "Static", 7, 86, 94, 59, 0},
    {K::kStaticText, IDC_STATIC, "Data Bits", 14, 98, 31, 8, kGroup},
    {K::kComboBox, IDC_DATABITS, "", 48, 95, 48, 30, kCombo, kDataBits},
    {K::kStaticText, IDC_STATIC, "Parity", 14, 114, 20, 8, kGroup},
    {K::kComboBox, IDC_PARITY, "", 48, 112, 48, 30, kCombo, kParities},
    {K::kStaticText, IDC_STATIC, "Stop Bits", 13, 128, 31, 8, kGroup},
    {K::kComboBox, IDC_STOPBITS, "", 48, 127, 48, 30, kCombo, kStopBits},
    {K::kGroupBox, IDC_STATIC, "Echo", 123, 38, 69, 38, kGroup},
    {K::kAutoRadioButton, IDC_ECHO_OFF, "Off", 130, 54, 25, 10, kGroup},
    {K::kAutoRadioButton, IDC_ECHO_ON, "On", 165, 54, 25, 10, 0},
    {K::kGroupBox, IDC_STATIC, "Flow Control", 123, 86, 69, 59, kGroup},
    {K::kAutoRadioButton, IDC_FLOW_NONE, "None", 135, 96, 33, 10, kGroup},
    {K::kAutoRadioButton, IDC_FLOW_XON, "Xon/Xoff", 135, 107, 43, 10, 0},
    {K::kAutoRadioButton, IDC_FLOW_RTS, "RTS", 135, 118, 30, 10, 0},
    {K::kAutoRadioButton, IDC_FLOW_XON_RTS, "Xon/RTS", 135, 129, 44, 10, 0},
};

constexpr DialogTemplate kSetPortDialog{
    IDD_SETPORT,     "Dialog", "System", 10, 0, 0, 216, 152, kCaption | kSysMenu | kModalFrame,
    kSetPortControls};

// Cancel is the only tab stop here; the progress text is read-only and is left out of the tab
// order.
constexpr ControlTemplate kDownloadControls[] = {
    {K::kPushButton, IDCANCEL, "Cancel", 188, 51, 50, 14, kTabStop},
    {K::kProgressBar, IDC_PROGRESS, "", 7, 28, 231, 14, kSmooth | kBorder},
    {K::kEdit, IDC_PROGRESS_TEXT, "", 162, 7, 76, 14, kReadOnly | kCentred | kBorder},
    {K::kStaticText, IDC_STATIC, "Olvantis VORN download", 7, 7, 93, 8, 0},
};

constexpr DialogTemplate kDownloadDialog{
    IDD_DOWNLOAD,     "Download", "System", 10, 0, 0, 245, 72, kCaption | kSysMenu | kModalFrame,
    kDownloadControls};

// FindDialogTemplate searches this list alone, so a new template must be added here to be found.
constexpr const DialogTemplate* kTemplates[] = {&kAboutBox, &kMainDialog, &kSetPortDialog,
                                                &kDownloadDialog};

}  // namespace

const DialogTemplate* FindDialogTemplate(int id) {
  for (const DialogTemplate* t : kTemplates) {
    // The first match wins: with two templates of one number, the later could not be reached.
    if (t->id == id) return t;
  }
  return nullptr;
}

}  // namespace vorn::res
