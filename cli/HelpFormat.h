// How the --help of kdr-align and kdr-gen reads: options in plain words (no
// parser notation) and, after them, closing sections such as the exit statuses,
// the files the program writes and examples. The manual pages are made from this
// same text, so the two cannot disagree.
#pragma once

#include <string>

namespace CLI {
class App;
}

namespace zentrel::cli {

// Gives app the plain option layout and the closing sections. A paragraph headed
// "Exit status:", "Files:" or "Examples:" becomes a section of the manual page.
void UsePlainHelp(CLI::App& app, const std::string& closingSections);

}  // namespace zentrel::cli
