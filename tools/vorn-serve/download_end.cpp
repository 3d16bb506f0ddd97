/*
 * Judges a download its target has ended by the ranges of the file that were served.
 */
#include "vorn-serve/download_end.h"

#include "download/download_service.h"

namespace vorn::tools {

std::optional<EndVerdict> RequireComplete(const DownloadService& service) {
  const ServedRanges& served = service.Served();
  if (served.Complete()) return std::nullopt;
  // With 4096 of 10000 bytes covered, the reason names both numbers.
  return EndVerdict{kServeIncomplete,
                    "the target ended the download with " + std::to_string(served.Covered()) +
                        " of " + std::to_string(served.FileSize()) + " bytes of the file served"};
}

}  // namespace vorn::tools
