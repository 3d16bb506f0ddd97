#include "vorn-serve/download_end.h"

#include "vorn-serve/serve_session.h"

namespace vorn::tools {

DownloadEnd JudgeDownloadEnd(int outcome, bool requireComplete, const ServedRanges& served) {
  switch (outcome) {
    case kServeEnded:
      if (!requireComplete || served.Complete()) return {kServeEnded, LogResult::kOk, {}};
      return {kServeIncomplete, LogResult::kIncomplete,
              "the target ended the download with " + std::to_string(served.Covered()) + " of " +
                  std::to_string(served.FileSize()) + " bytes of the file served"};
    case kServeHungUp:
      return {outcome, LogResult::kHungUp, "the device hung up before the end"};
    case kServeIdle:
      return {outcome, LogResult::kIdle, "the target has been silent too long"};
    case kServeInterrupted:
      return {outcome, LogResult::kInterrupted, "interrupted"};
    default:
      return {outcome, LogResult::kDeviceFailed, "the device failed"};
  }
}

}  // namespace vorn::tools
