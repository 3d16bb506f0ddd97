/*
 * Gives the dialog templates and their controls the numbers they are identified by.
 */
#pragma once
// Numbers of the program's resources and of the controls in its dialog templates.

namespace vorn::res {

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
// Shared by labels, group boxes and the icon, several to a dialog, so it cannot single out one
// control.
inline constexpr int IDC_STATIC = -1;

inline constexpr int IDD_ABOUTBOX = 100;
inline constexpr int IDS_ABOUTBOX = 101;
inline constexpr int IDD_VORN_DIALOG = 102;
inline constexpr int IDP_SOCKETS_INIT_FAILED = 103;
inline constexpr int IDR_MAINFRAME = 128;
inline constexpr int IDD_SETPORT = 129;
inline constexpr int IDD_DOWNLOAD = 131;

inline constexpr int IDC_DOWNLOAD = 1000;
inline constexpr int IDC_INITIATE_PORT = 1001;
inline constexpr int IDC_PORT_SETTING = 1002;
inline constexpr int IDC_STATUS = 1006;
inline constexpr int IDC_PORT = 1007;
inline constexpr int IDC_SPEED = 1008;
inline constexpr int IDC_DATABITS = 1009;
inline constexpr int IDC_PARITY = 1010;
inline constexpr int IDC_STOPBITS = 1012;
// Each radio group's numbers run without a gap in template order: 1013 to 1014 for echo, 1015 to
// 1018 for flow control.
inline constexpr int IDC_ECHO_OFF = 1013;
inline constexpr int IDC_ECHO_ON = 1014;
inline constexpr int IDC_FLOW_NONE = 1015;
inline constexpr int IDC_FLOW_XON = 1016;
inline constexpr int IDC_FLOW_RTS = 1017;
inline constexpr int IDC_FLOW_XON_RTS = 1018;
inline constexpr int IDC_PROGRESS = 1019;
inline constexpr int IDC_PROGRESS_TEXT = 1020;

}  // namespace vorn::res
