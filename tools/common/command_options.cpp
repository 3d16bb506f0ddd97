// A tool's command line, read through getopt_long.
#include "common/command_options.h"

#include <getopt.h>

#include "os/os.h"

namespace vorn::tools {

namespace {

// getopt_long's code for an option without a short name: past every character.
constexpr int kLongOnly = 256;

int CodeOf(const std::vector<OptionSpelling>& options, std::size_t i) {
  return options[i].shortName != 0 ? options[i].shortName : kLongOnly + static_cast<int>(i);
}

// The option getopt_long returned code for, or options.size() when none has it.
std::size_t IndexOf(const std::vector<OptionSpelling>& options, int code) {
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (CodeOf(options, i) == code) return i;
  }
  return options.size();
}

std::string LongName(const OptionSpelling& option) {
  return std::string("--") + option.name;
}

// "--name" or "--name=value" that getopt_long matched to no option, or to several.
std::string UnknownLongOption(const std::vector<OptionSpelling>& options, const std::string& arg) {
  const std::string given = arg.substr(0, arg.find('='));
  std::string candidates;
  int matches = 0;
  for (const OptionSpelling& option : options) {
    if (LongName(option).compare(0, given.size(), given) != 0) continue;
    candidates += (matches++ == 0 ? "" : " or ") + LongName(option);
  }
  if (matches < 2) return "unknown option " + given;
  return "ambiguous option " + given + ": " + candidates;
}

// Why getopt_long returned code ':' or '?' while reading the word arg.
std::string Fault(const std::vector<OptionSpelling>& options, int code, const char* arg) {
  const std::size_t known = IndexOf(options, optopt);
  if (code == ':') return LongName(options[known]) + " needs a value";
  if (optopt == 0) return UnknownLongOption(options, arg);
  if (known < options.size()) return LongName(options[known]) + " takes no value";
  return std::string("unknown option -") + static_cast<char>(optopt);
}

// The options whose long name starts with given (without "--").
std::vector<std::size_t> Matches(const std::vector<OptionSpelling>& options,
                                 const std::string& given) {
  std::vector<std::size_t> matches;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const std::string name = options[i].name;
    if (name == given) return {i};
    if (name.compare(0, given.size(), given) == 0) matches.push_back(i);
  }
  return matches;
}

// An abbreviation that every match extends the shortest of, as --dev with --device and
// --device-list, means that shortest one: a longer option added later does not take an
// abbreviation away from the older one. Such words are spelled out before getopt_long reads
// them; the value after an option that takes one is left alone.
void SpellOutNested(const std::vector<OptionSpelling>& options, std::vector<std::string>& words) {
  for (std::size_t w = 1; w < words.size(); ++w) {
    const std::string& word = words[w];
    if (word == "--") return;
    if (word.size() < 3 || word.compare(0, 2, "--") != 0) continue;
    const std::size_t equals = word.find('=');
    const std::string given = word.substr(2, equals == std::string::npos ? equals : equals - 2);
    const std::vector<std::size_t> matches = Matches(options, given);
    if (matches.empty()) continue;
    std::size_t shortest = matches.front();
    for (std::size_t i : matches) {
      if (std::string(options[i].name).size() < std::string(options[shortest].name).size()) {
        shortest = i;
      }
    }
    const std::string base = options[shortest].name;
    bool nested = true;
    for (std::size_t i : matches)
      nested = nested && std::string(options[i].name).rfind(base, 0) == 0;
    if (!nested) continue;
    const bool valueFollows = options[shortest].takesValue && equals == std::string::npos;
    words[w] = "--" + base + (equals == std::string::npos ? "" : word.substr(equals));
    if (valueFollows) ++w;
  }
}

struct GetoptTables {
  std::string shortOptions = "-:";  // operands in order, as code 1; faults told here
  std::vector<option> longOptions;
};

GetoptTables TablesFor(const std::vector<OptionSpelling>& options) {
  GetoptTables tables;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionSpelling& o = options[i];
    if (o.shortName != 0) tables.shortOptions += o.shortName;
    if (o.shortName != 0 && o.takesValue) tables.shortOptions += ':';
    tables.longOptions.push_back(
        {o.name, o.takesValue ? required_argument : no_argument, nullptr, CodeOf(options, i)});
  }
  tables.longOptions.push_back({nullptr, 0, nullptr, 0});
  return tables;
}

}  // namespace

Status ReadOptions(const std::vector<OptionSpelling>& options, const std::vector<std::string>& args,
                   const std::function<bool(std::size_t, const std::string&)>& take,
                   std::vector<std::string>& operands) {
  const GetoptTables tables = TablesFor(options);
  std::vector<std::string> words = {"vorn"};
  words.insert(words.end(), args.begin(), args.end());
  SpellOutNested(options, words);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(words.size());

  optind = 0;  // a fresh scan: getopt_long keeps its place between calls
  opterr = 0;
  for (int code; (code = getopt_long(argc, argv.data(), tables.shortOptions.c_str(),
                                     tables.longOptions.data(), nullptr)) != -1;) {
    if (code == 1) {
      operands.emplace_back(optarg);
      continue;
    }
    if (code == ':' || code == '?') {
      return Error(Failure::kInput, Fault(options, code, argv[optind - 1]));
    }
    const std::size_t i = IndexOf(options, code);
    const std::string value = optarg ? optarg : "";
    if (!take(i, value)) {
      return Error(Failure::kInput,
                   "bad value for " + LongName(options[i]) + ": " + QuotedValue(value));
    }
  }
  for (int rest = optind; rest < argc; ++rest) operands.emplace_back(argv[rest]);
  return {};
}

std::string QuotedValue(const std::string& value) {
  constexpr std::size_t kShown = 64;
  std::string shown = value.substr(0, kShown);
  for (char& c : shown) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return "'" + shown + (value.size() > kShown ? "'..." : "'");
}

namespace {

std::atomic<bool> g_interrupted{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

const std::atomic<bool>& CatchInterrupts() {
  platform::CatchInterrupts(g_interrupted);
  return g_interrupted;
}

int InterruptedStatus(int status) {
  const int signal = platform::CaughtSignal();
  return status == 130 && signal != 0 ? 128 + signal : status;
}

}  // namespace vorn::tools
