#pragma once
// A tool's command line, read as Linux tools read theirs, through getopt_long: a long option
// as --name value or --name=value, or by any start of its name that no other option shares
// (--dev for --device); short options alone or together (-qh); options before, between or
// after the operands; "--" ends the options.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "os/result.h"

namespace vorn::tools {

struct OptionSpelling {
  const char* name;  // the long name, without "--"
  char shortName;    // 0: none
  bool takesValue;
};

// Reads args (without the program name): take(index in options, value) for each option in
// the order given, with "" for an option that takes no value; false from it refuses the
// value. The operands go to operands, in order. A kInput failure whose text is the one-line
// reason of the first fault.
Status ReadOptions(const std::vector<OptionSpelling>& options, const std::vector<std::string>& args,
                   const std::function<bool(std::size_t, const std::string&)>& take,
                   std::vector<std::string>& operands);

// A value as a message quotes it: at most 64 bytes of it, control bytes as '?', and "..."
// after the quote when it was longer.
std::string QuotedValue(const std::string& value);

// An option and what it does to the command line being built; false refuses the value.
template <typename Line>
struct CommandOption {
  OptionSpelling spelling;
  std::function<bool(Line&, const std::string&)> apply;
};

template <typename Line>
Status ReadOptions(const std::vector<CommandOption<Line>>& options,
                   const std::vector<std::string>& args, Line& line,
                   std::vector<std::string>& operands) {
  std::vector<OptionSpelling> spellings;
  for (const CommandOption<Line>& option : options) spellings.push_back(option.spelling);
  return ReadOptions(
      spellings, args,
      [&](std::size_t i, const std::string& value) { return options[i].apply(line, value); },
      operands);
}

// How both tools hear that they are to stop: SIGINT, SIGTERM or SIGHUP on POSIX; Ctrl+C,
// Ctrl+Break or the end of the console on Windows.
// Installs the handlers (on POSIX without SA_RESTART, so that the wait in progress ends and
// sees the flag); the flag returned is raised by the first of those and stays raised.
const std::atomic<bool>& CatchInterrupts();

// The exit status for status: 130, the tools' status for "interrupted", becomes the shells'
// 128 + n of the signal that came (130 SIGINT, 143 SIGTERM, 129 SIGHUP); others stay.
int InterruptedStatus(int status);

}  // namespace vorn::tools
