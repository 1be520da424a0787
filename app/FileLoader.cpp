// Loading one file, batches, and converting the loaded file.
#include "app/FileLoader.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "app/ControlIds.h"
#include "convert/BatchCollisions.h"
#include "convert/ConversionMessages.h"
#include "platform/Platform.h"

namespace zentrel::app {

namespace {

constexpr const char* kNoFileLoaded = "(no file loaded)";
constexpr const char* kBatchPrompt = "Batch-process %d files?";

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool SelectionFitsNameBuffer(const std::vector<std::string>& paths, int bufferSize) {
  if (paths.empty()) {
    return true;
  }
  std::size_t needed = 0;
  if (paths.size() == 1) {
    needed = paths.front().size() + 2;
  } else {
    const std::string folder = FolderOf(paths.front());
    needed = folder.size() + 1;
    for (const std::string& path : paths) {
      const std::size_t nameLength = path.size() - std::min(path.size(), FolderOf(path).size() + 1);
      needed += nameLength + 1;
    }
    needed += 1;
  }
  return needed <= static_cast<std::size_t>(bufferSize);
}

FileLoader::FileLoader(WindowSystem& windowSystem, Converter& converter, ConversionFeedback& busy,
                       ProgressStatus& progress, const SettingsPanel& panel, MessageSubject& subject)
    : windowSystem_(windowSystem),
      converter_(converter),
      busy_(busy),
      progress_(progress),
      panel_(panel),
      subject_(subject) {}

void FileLoader::ResetFileState() {
  converter_.ResetFileState();
  shownFileName_.clear();
}

FileOpenResult ChosenFromPaths(const std::vector<std::string>& paths, const std::string& currentFolder) {
  FileOpenResult chosen;
  for (const std::string& path : paths) {
    std::filesystem::path full = platform::PathFromUtf8(path);
    if (full.is_relative()) {
      full = platform::PathFromUtf8(currentFolder) / full;
    }
    chosen.paths.push_back(platform::Utf8FromPath(full.lexically_normal()));
  }
  chosen.confirmed = !chosen.paths.empty();
  if (chosen.paths.size() == 1) {
    chosen.fileName = platform::Utf8FromPath(platform::PathFromUtf8(chosen.paths.front()).filename());
  }
  return chosen;
}

void FileLoader::OnLoadFile() {
  LoadAndShow([this] { return LoadFile(); });
}

int FileLoader::OnStartFiles(const std::vector<std::string>& paths) {
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::current_path(error);
  const FileOpenResult chosen = ChosenFromPaths(paths, error ? std::string("/") : platform::Utf8FromPath(folder));
  return LoadAndShow([this, &chosen] { return LoadChosen(chosen); });
}

int FileLoader::LoadAndShow(const std::function<int()>& load) {
  BusyCursor busy(busy_);
  ResetFileState();
  const int result = load();
  if (result != 0) {
    ResetFileState();
    window_->SetText(ids::kFileLabel, kNoFileLoaded);
    progress_.SetStatus(text::kReady);
    window_->Enable(ids::kConvertAndSave, false);
    window_->Enable(ids::kSelectChannels, false);
    return result;
  }
  window_->SetText(ids::kFileLabel, shownFileName_);
  progress_.SetStatus(text::kReady);
  window_->Enable(ids::kConvertAndSave, true);
  window_->Enable(ids::kSelectChannels, true);
  return result;
}

int FileLoader::LoadFile() {
  FileOpenRequest request;
  request.filter = kKdrFileFilter;
  request.defaultExtension = "kdr";
  request.multipleSelection = true;
  request.nameBufferSize = kFileNameBufferSize;
  return LoadChosen(windowSystem_.OpenFiles(request));
}

int FileLoader::LoadChosen(const FileOpenResult& chosen) {
  if (!chosen.confirmed || chosen.paths.empty()) {
    return -1;
  }

  const int count = static_cast<int>(std::min<std::size_t>(chosen.paths.size(), kMaxBatchFiles));
  if (count > 1) {
    const std::string question = text::FormatMessage(kBatchPrompt, count);
    if (windowSystem_.MessageBox(question, MessageButtons::YesNo) == MessageAnswer::Yes) {
      BatchProcess(chosen.paths, count);
    }
    return 0;
  }

  BusyCursor busy(busy_);
  shownFileName_ = chosen.fileName;
  // Opening, reading the headers and the initial selection of the channels of
  // at most 2000 Hz; a failure has shown its message.
  if (converter_.LoadFile(chosen.paths.front()) != 0) {
    return -1;
  }
  return 0;
}

bool FileLoader::FrequenciesUsable() {
  FilterSettings settings = converter_.Settings();
  return busy_.ReadFrequencies(settings);
}

void FileLoader::UnlockWorkControls() {
  progress_.UnlockWorkControls();
  panel_.UpdatePanelEnabling();
}

void FileLoader::BatchProcess(const std::vector<std::string>& paths, int count) {
  // A bad frequency text has been reported; no file of the batch is converted
  // with a value the user did not type.
  if (!FrequenciesUsable()) {
    return;
  }
  BusyCursor busy(busy_);
  progress_.LockWorkControls();
  int succeeded = 0;
  const int files = std::min(count, static_cast<int>(paths.size()));
  BatchCollisions collisions;
  for (int i = 0; i < files; ++i) collisions.AddInput(paths[static_cast<std::size_t>(i)]);
  for (int i = 0; i < files; ++i) {
    const std::string& path = paths[static_cast<std::size_t>(i)];
    ResetFileState();
    // The label and the messages name the file before anything about it is said.
    window_->SetText(ids::kFileLabel, path);
    subject_.Set(path);
    // The window refuses a file chosen twice, as any other collision.
    const BatchClaim claim = collisions.Claim(static_cast<std::size_t>(i), Converter::AlignedPathFor(path));
    if (claim.kind != BatchClaim::Kind::Taken) {
      busy_.ShowMessage(claim.message);
      continue;
    }
    if (converter_.LoadFile(path) != 0) {
      // Kept so that "Convert and Save File..." after the batch retries this
      // file and reports it again.
      converter_.SetInputPath(path);
      continue;
    }
    // Every file starts with all channels selected (or those a loaded profile
    // lists); the conversion itself drops the channels it cannot align.
    if (!converter_.ChannelChoice()) {
      converter_.State().selected.fill(true);
    }
    if (converter_.ConvertFile(true) == 0) {
      ++succeeded;
    }
  }
  subject_.Clear();
  windowSystem_.MessageBox(text::FormatMessage(text::kBatchSummary, succeeded, count), MessageButtons::OK);
  UnlockWorkControls();
  progress_.SetStatus(text::kReady);
}

void FileLoader::OnConvertAndSave() {
  // Before anything is read or written: a bad frequency text is reported and
  // the text stays for the user to correct.
  if (!converter_.InputPath().empty() && !FrequenciesUsable()) {
    return;
  }
  BusyCursor busy(busy_);
  progress_.LockWorkControls();
  converter_.ConvertFile(false);
  UnlockWorkControls();
}

}  // namespace zentrel::app
