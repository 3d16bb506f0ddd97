#pragma once
// --require-complete: how the end of a download its target ended is judged again.

#include <optional>

#include "vorn-serve/serve_session.h"

namespace vorn::tools {

// None when every byte of the file was served; otherwise kServeIncomplete, with how much was.
// An EndJudge for ServeRequest.
std::optional<EndVerdict> RequireComplete(const DownloadService& service);

}  // namespace vorn::tools
