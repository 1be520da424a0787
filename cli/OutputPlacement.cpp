// The output folder's check and the output names inside it.
#include "cli/OutputPlacement.h"

#include "convert/Converter.h"
#include "platform/Platform.h"

namespace zentrel::cli {

std::string OutputFolderProblem(const std::string& dir) {
  switch (platform::CheckOutputFolder(dir)) {
    case platform::FolderCheck::kUsable: return {};
    case platform::FolderCheck::kMissing: return "does not exist; create it first";
    // The system's text is fetched right after the check, before another call could replace it.
    case platform::FolderCheck::kUnreachable: return "can't be reached (" + platform::LastErrorText() + ")";
    case platform::FolderCheck::kNotAFolder: return "is not a folder";
    case platform::FolderCheck::kNotWritable:
      return "is not writable (" + platform::LastErrorText() + "); choose a folder you may write into";
  }
  // Each case above returns, so this is reached only for a value that none of them lists.
  return {};
}

bool InputNeedsOutputName(const std::string& input) {
  return platform::ClassifyName(input) == platform::NameKind::kStream;
}

std::string OutputPathFor(const std::string& input, const std::optional<std::string>& outputDir) {
  const std::string usual = Converter::AlignedPathFor(input);
  if (!outputDir) return usual;
  // Keeps only the last component, dropping the input's folder: a usual path of /data/run/x.kdr
  // with the output folder "out" becomes out/x.kdr.
  const std::string name = platform::Utf8FromPath(platform::PathFromUtf8(usual).filename());
  // A folder given as "out/" gets no second slash. The empty test comes first because back() is
  // undefined on an empty string.
  if (!outputDir->empty() && outputDir->back() == '/') return *outputDir + name;
  return *outputDir + "/" + name;
}

}  // namespace zentrel::cli
