// The main window's two commands: Port Setting and Download.
#include <optional>

#include "app/download_dlg.h"
#include "app/set_port_dlg.h"
#include "app/vorn_dlg.h"
#include "download/file_image.h"
#include "platform/busy_windows.h"
#include "platform/file_chooser.h"
#include "platform/message_box.h"
#include "platform/system_error_text.h"
#include "res/resource_ids.h"

namespace vorn::app {
namespace {

constexpr const char* kDownloadFilter = "all files(*.*)|*.*||";

// Between the slices of a reply's wait for the line: the windows paint and the Download
// dialog takes its Cancel. Once its run has ended the reply is abandoned; the run itself
// returns only after the write has.
bool KeepWritingReply(PortSession& session, const CDownloadDlg& dlg) {
  platform::ServeWindowsWhileBusy();
  if (dlg.ModalResult() == -1) return true;
  session.AbandonDownload();
  return false;
}

}  // namespace

void CVornDlg::OnPortSetting() {
  CSetPortDlg dlg;
  FillSetPortDlg(dlg, m_Settings);
  dlg.m_PresentPorts = m_ListPorts ? m_ListPorts() : platform::ListSystemSerialPorts();
  if (dlg.DoModal() != res::IDOK) return;

  TakeSetPortDlg(dlg, m_Settings);
  if (const int error = SaveSettings(m_Settings)) TellSettingsUnsaved(error);
  // The open port keeps what it was opened with; the next Connect uses these.
  DeriveSettings(m_Settings);
}

void CVornDlg::OnDownload() {
  platform::OpenFileRequest request{"*", "*.*", platform::ParseFilterList(kDownloadFilter)};
  std::optional<std::string> path = platform::ChooseFileToOpen(request);
  if (!path) return;

  FileImage image;
  FileImageLoad loaded = LoadFileImage(*path, image);
  // A typed name of no file, or one without read permission: say so, or nothing seems to happen.
  if (loaded.result == FileImageResult::kCannotOpen) {
    platform::AfxMessageBox("The file cannot be read (" + platform::SystemErrorText(loaded.error) +
                            "): " + *path);
    return;
  }
  if (loaded.result != FileImageResult::kLoaded) {
    platform::AfxMessageBox(FileImageMessage(loaded, *path));
    return;
  }
  const auto size = static_cast<std::int32_t>(image.size);
  m_Session.BeginDownload(std::move(image.bytes), image.size);

  CDownloadDlg dlg;
  dlg.m_ProgressText = FormatProgress(dlg.m_Current, size);
  dlg.m_Total = size;
  UpdateData(false);
  m_Port.SetWaitHook([this, &dlg] { return KeepWritingReply(m_Session, dlg); });
  dlg.DoModal();
  m_Port.SetWaitHook(nullptr);
  m_Session.FinishDownload();
}

}  // namespace vorn::app
