// The plain layout of the command-line programs' help.
#include "cli/HelpFormat.h"

#include <memory>
#include <string>

// GCC's flow analysis reports a false null dereference inside CLI11's inlined
// string helpers; the warning stays on for our own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#pragma GCC diagnostic pop

namespace zentrel::cli {

namespace {

// Each option shows its value's name and nothing of the parser's notation
// (types, ranges, defaults, "Needs:", "Excludes:"): the descriptions say those in
// words.
class PlainFormatter : public CLI::Formatter {
 public:
  std::string make_option_opts(const CLI::Option* option) const override {
    if (!option->get_option_text().empty()) {
      return " " + option->get_option_text();
    }
    if (option->get_type_size() == 0 || option->get_type_name().empty()) {
      return "";
    }
    return " " + option->get_type_name();
  }
};

}  // namespace

void UsePlainHelp(CLI::App& app, const std::string& closingSections) {
  app.formatter(std::make_shared<PlainFormatter>());
  app.footer(closingSections);
}

}  // namespace zentrel::cli
