#pragma once
// How the end of one download counts: its exit status, its result in the log and why.

#include <optional>
#include <string>

#include "download/served_ranges.h"
#include "vorn-serve/serve_log.h"

namespace vorn::tools {

struct DownloadEnd {
  int exit = 0;  // a ServeExit
  LogResult result = LogResult::kOk;
  std::optional<std::string> reason;  // none when the download ended well
};

// outcome is the session's exit status: kServeEnded when the target ended the download.
// With requireComplete, a download its target ended before every byte of the file was served
// is a failure, kServeIncomplete; without it the target's word stands.
DownloadEnd JudgeDownloadEnd(int outcome, bool requireComplete, const ServedRanges& served);

}  // namespace vorn::tools
