#pragma once
// The pieces every table of the report is written with.

#include <cstdio>
#include <string>

namespace vorn::bench {

std::string Format(const char* format, double value);
std::string Micro(double seconds);             // "123", in microseconds
std::string Ratio(double value, double base);  // "0.97", or "-" without a base
std::string YesNo(bool met);                   // a goal not met stands out

class MarkdownOut {
 public:
  explicit MarkdownOut(std::FILE* out) : out_(out) {}
  void Line(const std::string& text) const { std::fprintf(out_, "%s\n", text.c_str()); }
  void GoalRow(const std::string& goal, const std::string& measured, bool met) const {
    Line("| " + goal + " | " + measured + " | " + YesNo(met) + " |");
  }

 private:
  std::FILE* out_;
};

}  // namespace vorn::bench
