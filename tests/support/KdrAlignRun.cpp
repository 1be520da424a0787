// Running kdr-align for the tests.
#include "KdrAlignRun.h"

#include <filesystem>

namespace zentrel::test {

// Runs the built program in the scratch folder, spells out the messages it should print, and
// unlocks the folder afterwards.
ProgramRun RunKdrAlign(const ScratchFolder& folder, const std::vector<std::string>& args, const RunOptions& options) {
  return RunProgram(KDR_ALIGN_PATH, args, folder.Path(""), options);
}

std::string MessagesFor(const std::string& file, const std::vector<std::string>& messages) {
  std::string text;
  for (const std::string& message : messages) text += file + ": " + message + "\n";
  return text;
}

void UnlockAll(const ScratchFolder& folder) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path root = folder.Path("");
  // The root comes first, since a folder the owner cannot read cannot be listed.
  fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, error);
  for (auto it = fs::recursive_directory_iterator(root, error); !error && it != fs::recursive_directory_iterator();
       it.increment(error)) {
    // permissions follows symbolic links, so a link could change the rights of a file outside
    // folder.
    if (it->is_symlink(error) || it->is_fifo(error)) continue;
    fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, error);
    error.clear();
  }
}

}  // namespace zentrel::test
