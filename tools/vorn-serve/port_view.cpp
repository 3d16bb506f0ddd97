// What vorn-serve shows while it serves several ports, or one as a station.
#include "vorn-serve/port_view.h"

#include <algorithm>

#include "common/cli_text.h"
#include "download/download_service.h"
#include "os/os.h"
#include "vorn-serve/serve_exit.h"
#include "vorn-serve/serve_writer.h"

namespace vorn::tools {

namespace {

// Keeps one row per port, which the ports' threads update and the view's thread draws. Event, Say
// and Finished change rows and queue lines under lock_, while Update touches only the row's meter
// and dirty_. RunUntilAllFinished sleeps on changed_ and calls Flush, which collects the text
// under lock_ and writes it after releasing it. PrintSummary reports from the same rows at the
// end. Where both locks are needed, lock_ is taken before the meter's.
std::string DownloadName(bool station, std::uint64_t download) {
  return station ? "download " + std::to_string(download) : "download";
}

std::string Downloads(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " download" : " downloads");
}

std::string Padded(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string LabelText(const PortLabel& label) {
  return label.byId ? label.device + " (" + *label.byId + ")" : label.device;
}

// The label as it is shown: its names safe for a terminal.
PortLabel Shown(const PortLabel& label) {
  PortLabel shown{TerminalText(label.device), std::nullopt};
  if (label.byId) shown.byId = TerminalText(*label.byId);
  return shown;
}

}  // namespace

PortView::PortView(TextOut out, bool terminal, bool quiet, bool station, std::uint32_t size,
                   std::vector<PortLabel> ports, Now now, Columns columns)
    : out_(std::move(out)),
      terminal_(terminal),
      quiet_(quiet),
      station_(station),
      size_(size),
      now_(std::move(now)),
      columns_(std::move(columns)) {
  rows_.resize(ports.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    rows_[i].device = ports[i].device;
    rows_[i].label = Shown(ports[i]);
  }
}

// Both figures are taken under one lock, so the count and the rate belong to the same report even
// while Update runs.
PortView::Figures PortView::Read(const Row& row) {
  std::lock_guard guard(row.meter->lock);
  return Figures{row.meter->sent, row.meter->rate.BytesPerSecond()};
}

void PortView::Set(Row& row, std::uint64_t sent, bool restart) {
  const Clock::time_point now = now_();
  std::lock_guard guard(row.meter->lock);
  // A new download gets a new rate meter before its first count goes in; otherwise the rate would
  // mix two downloads, and the count would jump backwards.
  if (restart) row.meter->rate = RateMeter();
  row.meter->sent = sent;
  row.meter->rate.Sent(sent, now);
}

std::string PortView::Served(const Row& row) const {
  // When the coverage is not known, the bytes sent stand in for it. The two differ when blocks are
  // repeated: a file of 1000 bytes with 200 of them sent twice has 1200 sent and 1000 covered.
  const Figures figures = Read(row);
  return FormatSummary(figures.sent, row.covered.value_or(figures.sent), size_, row.seconds,
                       figures.rate);
}

std::string PortView::EventLine(const Row& row, const PortEvent& event) const {
  const std::string name = DownloadName(station_, event.download);
  switch (event.kind) {
    case PortEventKind::kOpened:
      return "opened";
    case PortEventKind::kStarted:
      return name + " started";
    case PortEventKind::kEnded:
      return (station_ ? name + " done, " : "done, ") + Served(row);
    case PortEventKind::kFailed:
      // Tested before the general failure text, since an empty download arrives as kFailed but is
      // not to be called failed.
      if (event.result == kServeEmpty) return name + " empty: " + TerminalText(event.reason);
      return (station_ && !event.portFailed ? name + " failed: " : "failed: ") +
             TerminalText(event.reason);
  }
  return "";
}

// The caller holds lock_, which guards pending_. The notify wakes RunUntilAllFinished, whose wait
// condition includes a queued line.
void PortView::Queue(std::string line) {
  pending_.push_back(std::move(line));
  changed_.notify_one();
}

// The row is brought up to date before EventLine runs, because the text for a finished download
// reads its bytes, coverage and time from the row.
void PortView::Event(const PortEvent& event) {
  std::lock_guard guard(lock_);
  Row& row = rows_.at(event.port);
  row.download = event.download;
  switch (event.kind) {
    case PortEventKind::kOpened:
      break;
    case PortEventKind::kStarted:
      row.state = State::kServing;
      Set(row, event.bytesServed, true);
      break;
    case PortEventKind::kEnded:
      row.state = State::kDone;
      Set(row, event.bytesServed);
      row.seconds = event.seconds;
      // Cleared first, so that a download that comes without a service does not show the coverage
      // of the one before it.
      row.covered.reset();
      if (event.service) row.covered = event.service->Served().Covered();
      ++row.ok;
      break;
    case PortEventKind::kFailed:
      // State, figures and reason stay as they were: a row that was done remains done and only its
      // empty count grows. The break leaves just the switch, so the event can still get its line
      // below.
      if (event.result == kServeEmpty) {  // noise, not a board: neither done nor failed
        ++row.empty;
        break;
      }
      row.state = State::kFailed;
      Set(row, event.bytesServed);
      row.reason = TerminalText(event.reason);
      row.failure = MoreSerious(row.failure, event.result);
      if (!event.portFailed) ++row.failed;
      break;
  }
  dirty_ = true;
  // A port that cannot be opened has said why already.
  const bool told = event.portFailed && event.reason == row.lastSaid;
  // With quiet set, real failures still pass while an empty download does not, since it is left
  // out here.
  const bool failure = event.kind == PortEventKind::kFailed && event.result != kServeEmpty;
  const bool shown = (!quiet_ || failure) && !told;
  if (!terminal_ && shown) Queue(row.label.device + ": " + EventLine(row, event));
}

// With all set, warnings still being counted are taken as well, which the end of the run needs so
// that none is left unsaid.
void PortView::QueueFolded(bool all) {
  for (const WarningFolder::Folded& folded : folder_.Due(now_(), all)) {
    Queue(rows_.at(folded.port).label.device +
          ": warning: " + FoldedText(folded.text, folded.count));
  }
}

// Runs for every block, so it avoids lock_ and wakes nobody; a terminal picks the figures up at
// its next timed redraw. dirty_ is set after the figures: set before them, it could be cleared by
// a Flush that still read the old ones, and the change would not be drawn.
void PortView::Update(std::size_t port, std::uint64_t sent) {
  Set(rows_.at(port), sent);  // the rows themselves never change in number
  dirty_ = true;
}

void PortView::Say(std::size_t port, const std::string& text, bool warning) {
  std::lock_guard guard(lock_);
  Row& row = rows_.at(port);
  // Kept whole, before the device name is cut off, because Event compares it with an event's full
  // reason.
  row.lastSaid = text;
  // "DEV: hung up; ..." for "DEV hung up; ...": the line names its device first already.
  const std::string& device = row.device;
  std::string rest = text;
  for (const std::string& named : {device + ": ", device + " "}) {
    // "DEV (now /dev/ttyUSB1) is back" keeps its name: the bracket tells where DEV leads.
    if (text.rfind(named, 0) == 0 && text.compare(named.size(), 1, "(") != 0) {
      rest = text.substr(named.size());
    }
  }
  // Done only after the cut, as the match needs the name as given and not its terminal form.
  rest = TerminalText(rest);
  if (warning) {
    // Counts that are due go out before the new warning, which keeps the lines in order. When
    // Offer returns false the warning has been folded, and its line comes later from QueueFolded.
    QueueFolded(false);
    if (!folder_.Offer(port, rest, now_())) return;
  }
  Queue(row.label.device + ": " + (warning ? "warning: " : "") + rest);
}

void PortView::Finished(std::size_t port, int result) {
  std::lock_guard guard(lock_);
  rows_.at(port).result = result;
  dirty_ = true;
  // Needed although no line is queued: without a terminal the view may sleep with no time limit,
  // and the last port to finish must end that wait.
  changed_.notify_one();
}

bool PortView::AllFinished() const {
  return std::all_of(rows_.begin(), rows_.end(), [](const Row& r) { return r.result.has_value(); });
}

std::string PortView::RowLine(const Row& row, std::size_t labelWidth) const {
  std::string line = Padded(LabelText(row.label), labelWidth) + "  ";
  // Time left only while serving; afterwards the rate it had.
  const Figures figures = Read(row);
  if (row.state == State::kServing) {
    line += FormatServeProgress(figures.sent, size_, figures.rate) + "  ";
  } else {
    line += FormatServeProgress(figures.sent, size_, std::nullopt) + "  ";
    if (figures.rate) line += FormatRate(*figures.rate) + "  ";
  }
  std::string state;
  switch (row.state) {
    case State::kWaiting:
      state = "waiting";
      break;
    case State::kServing:
      state = "serving";
      break;
    case State::kDone:
      state = "done";
      break;
    case State::kFailed:
      state = "failed: " + row.reason;
      break;
  }
  if (station_) {
    // A station's port between downloads shows, for example, "done; waiting for the next board (3
    // ok, 1 failed)". Once the port has its exit status no further board is expected, so that part
    // is dropped.
    if (row.state != State::kServing && !row.result) state += "; waiting for the next board";
    state += " (" + Counts(row) + ")";
  }
  return line + state;
}

std::string PortView::Counts(const Row& row) const {
  std::string counts = std::to_string(row.ok) + " ok, " + std::to_string(row.failed) + " failed";
  if (row.empty > 0) counts += ", " + std::to_string(row.empty) + " empty";
  return counts;
}

std::vector<std::string> PortView::Block() const {
  std::size_t width = 0;
  for (const Row& row : rows_) width = std::max(width, LabelText(row.label).size());
  // One column spare: a line that fills the last one leaves some terminals about to wrap.
  const int columns = columns_ ? columns_() : 0;
  std::vector<std::string> block;
  for (const Row& row : rows_) {
    block.push_back(RowLine(row, width));
    // At 80 columns a line keeps at most 79 bytes. A width of 0 means unknown and leaves the lines
    // whole; 1 does too, as nothing would remain after the spare column.
    if (columns > 1) block.back().resize(std::min<std::size_t>(block.back().size(), columns - 1));
  }
  return block;
}

void PortView::Flush(bool force) {
  std::vector<std::string> lines;
  std::vector<std::string> block;
  {
    std::lock_guard guard(lock_);
    QueueFolded(false);
    lines.swap(pending_);
    const Clock::time_point now = now_();
    // A redraw needs a change, and also force, a first drawing or kRedraw gone by since the last
    // one.
    const bool due = dirty_ && (force || drawn_ == 0 || now - lastDraw_ >= kRedraw);
    // Queued lines bring a redraw even when none is due, because they are written over the ports'
    // lines, which must then be put back below them.
    if (terminal_ && !quiet_ && (due || !lines.empty())) {
      dirty_ = false;  // before the figures are read: a report meanwhile marks them again
      block = Block();
      lastDraw_ = now;
    }
  }
  if (lines.empty() && block.empty()) return;
  // Up over the ports' lines: what is said takes their place, and they follow below it. One
  // piece for all, so that output dropped for want of a reader never leaves half a redraw.
  std::string text;
  // With 3 rows drawn and 1 line queued, the cursor goes up 3, then 4 lines are written, so the
  // block ends one line lower. Each line clears to its end, which removes the rest of a longer one
  // it replaces.
  if (!block.empty() && drawn_ > 0) text += "\033[" + std::to_string(drawn_) + "A";
  for (const std::string& line : lines) text += terminal_ ? "\r" + line + "\033[K\n" : line + "\n";
  for (const std::string& line : block) text += "\r" + line + "\033[K\n";
  // drawn_ is used here without lock_, which holds only as long as a single thread calls Flush.
  if (!block.empty()) drawn_ = block.size();
  out_(std::move(text));
}

void PortView::RunUntilAllFinished() {
  for (;;) {
    {
      std::unique_lock guard(lock_);
      auto due = [this] { return !pending_.empty() || AllFinished(); };
      // Folded warnings are said when their second has passed, whatever else comes.
      const std::optional<Clock::time_point> folded = folder_.NextDue();
      if (terminal_ && !quiet_) {
        // The time limit matters here: Update does not notify, so progress alone reaches the
        // screen only when this wait runs out.
        changed_.wait_for(guard, kRedraw, due);
      } else if (folded) {
        changed_.wait_until(guard, *folded, due);
      } else {
        changed_.wait(guard, due);
      }
    }
    // Called with lock_ released, since Flush takes it itself and the mutex is not recursive.
    Flush();
    std::lock_guard guard(lock_);
    // Checked again under the lock, because a port may have queued a line after Flush took the
    // others; the loop then goes round once more.
    if (AllFinished() && pending_.empty()) {
      QueueFolded(true);
      break;
    }
  }
  // Forced, so that the final figures are drawn even if the last redraw was less than kRedraw ago.
  Flush(true);
}

std::string PortView::SummaryLine(const Row& row) const {
  const std::string device = row.label.device + ": ";
  const std::string failure = "(exit " + std::to_string(row.failure) + "): " + row.reason;
  if (station_) {
    std::string line =
        device + Downloads(row.ok) + " ok, " + std::to_string(row.failed) + " failed";
    if (row.empty > 0) line += ", " + std::to_string(row.empty) + " empty";
    // A station without failures ends its line at the counts, as there is no status or reason to
    // give.
    if (row.failure != kServeEnded) line += " " + failure;
    return line;
  }
  if (row.state == State::kDone) return device + "done, " + Served(row);
  return device + "failed " + failure + "; served " + std::to_string(Read(row).sent) + "/" +
         std::to_string(size_) + " bytes";
}

void PortView::PrintSummary(int exitStatus, std::uint64_t recordsLost) {
  std::lock_guard guard(lock_);
  // Lost records are said also with --quiet: a line's script may read nothing else.
  const std::string lost =
      recordsLost > 0 ? "vorn-serve: " + LostRecordsText(recordsLost) + "\n" : "";
  if (quiet_) {
    if (!lost.empty()) out_(lost);
    return;
  }
  std::string text;
  // done counts ports by their last state, for the plain run. The other three add up downloads
  // over all the ports, for a station's closing line such as "12 downloads ok, 1 failed; exit
  // status 4".
  std::size_t done = 0;
  std::uint64_t ok = 0;
  std::uint64_t failed = 0;
  std::uint64_t empty = 0;
  for (const Row& row : rows_) {
    text += "vorn-serve: " + SummaryLine(row) + "\n";
    done += row.state == State::kDone ? 1 : 0;
    ok += row.ok;
    failed += row.failed;
    empty += row.empty;
  }
  text += lost;
  if (station_) {
    text += "vorn-serve: station ended: " + Downloads(ok) + " ok, " + std::to_string(failed) +
            " failed" + (empty > 0 ? ", " + std::to_string(empty) + " empty" : "") +
            "; exit status " + std::to_string(exitStatus) + "\n";
  } else {
    text += "vorn-serve: " + std::to_string(done) + " of " + std::to_string(rows_.size()) +
            " ports done; exit status " + std::to_string(exitStatus) + "\n";
  }
  out_(std::move(text));
}

}  // namespace vorn::tools
