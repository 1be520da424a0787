// Reading and splitting --files-from lists.
#include "cli/FileList.h"

#include "platform/Platform.h"

namespace zentrel::cli {

namespace {

// Reads everything from file; false with error set on a read error.
bool ReadAll(platform::File& file, std::string& text, std::string& error) {
  char buffer[65536];
  for (;;) {
    const std::int64_t got = file.Read(buffer, sizeof buffer);
    if (got < 0) {
      // The text is taken here, straight after the failed read; ReadFileList closes the file
      // afterwards and only then wraps this text in its own message.
      error = platform::LastErrorText();
      return false;
    }
    if (got == 0) return true;
    text.append(buffer, static_cast<std::size_t>(got));
  }
}

}  // namespace

std::optional<std::vector<std::string>> SplitFileList(std::string_view text, bool nulSeparated, std::string& error) {
  const char separator = nulSeparated ? '\0' : '\n';
  // A newline list with a NUL byte is refused whole, before any path is taken from it.
  if (!nulSeparated && text.find('\0') != std::string_view::npos) {
    error = "holds NUL bytes; for a NUL-separated list (find -print0) add --null";
    return std::nullopt;
  }
  std::vector<std::string> paths;
  std::size_t start = 0;
  // A separator at the very end adds no entry: for "a\n" the second start is 2, the text's size,
  // and the loop ends. A last path without a separator runs to the end of the text.
  while (start < text.size()) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    std::size_t last = end;
    // A list from a Windows editor ends its lines with CR LF.
    if (!nulSeparated && last > start && text[last - 1] == '\r') --last;
    // An empty line, or one holding just a CR, leaves last equal to start and is dropped.
    if (last > start) paths.emplace_back(text.substr(start, last - start));
    start = end + 1;
  }
  return paths;
}

std::optional<std::vector<std::string>> ReadFileList(const std::string& path, bool nulSeparated, std::string& error) {
  std::string text;
  if (path == "-") {
    if (!platform::ReadStandardInput(text)) {
      error = "standard input can't be read (" + platform::LastErrorText() + ")";
      return std::nullopt;
    }
  } else {
    platform::File file;
    bool isFolder = false;
    if (!file.OpenStream(path, isFolder)) {
      error = isFolder ? std::string("is a folder, not a list of files")
                       : "can't be opened (" + platform::LastErrorText() + ")";
      return std::nullopt;
    }
    // The result is kept so that the file is closed on both outcomes before the error is returned.
    const bool read = ReadAll(file, text, error);
    file.Close();
    if (!read) {
      error = "can't be read (" + error + ")";
      return std::nullopt;
    }
  }
  return SplitFileList(text, nulSeparated, error);
}

}  // namespace zentrel::cli
