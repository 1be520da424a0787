// The output folder's check and the output names inside it.
#include "cli/OutputPlacement.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "convert/Converter.h"

namespace zentrel::cli {

std::string OutputFolderProblem(const std::string& dir) {
  struct stat status {};
  if (::stat(dir.c_str(), &status) != 0) {
    return errno == ENOENT ? std::string("does not exist; create it first")
                           : std::string("can't be reached (") + std::strerror(errno) + ")";
  }
  if (!S_ISDIR(status.st_mode)) return "is not a folder";
  if (::access(dir.c_str(), W_OK | X_OK) != 0) {
    return std::string("is not writable (") + std::strerror(errno) + "); choose a folder you may write into";
  }
  return {};
}

std::string OutputPathFor(const std::string& input, const std::optional<std::string>& outputDir) {
  const std::string usual = Converter::AlignedPathFor(input);
  if (!outputDir) return usual;
  const std::size_t slash = usual.find_last_of('/');
  const std::string name = slash == std::string::npos ? usual : usual.substr(slash + 1);
  if (!outputDir->empty() && outputDir->back() == '/') return *outputDir + name;
  return *outputDir + "/" + name;
}

}  // namespace zentrel::cli
