// Reproducing a conversion from its record.
#include "cli/RecordCheck.h"

#include <stdlib.h>

#include <filesystem>
#include <system_error>

#include "cli/AlignFiles.h"
#include "cli/CommandLine.h"
#include "convert/ConversionRecord.h"
#include "convert/Converter.h"
#include "datafile/ContentHash.h"

namespace zentrel::cli {

namespace {

namespace fs = std::filesystem;

// A file named in the record: where it was, or else the file of that name in the
// record's folder (records and outputs move together).
std::string Locate(const std::string& recorded, const std::string& recordPath) {
  std::error_code error;
  if (fs::exists(recorded, error)) return recorded;
  const fs::path beside = fs::path(recordPath).parent_path() / fs::path(recorded).filename();
  return fs::exists(beside, error) ? beside.string() : recorded;
}

// A private folder for the new conversion, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    std::string pattern = (fs::temp_directory_path(error) / "kdr-align-check-XXXXXX").string();
    if (!error && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code error;
    if (!path_.empty()) fs::remove_all(path_, error);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int CheckRecord(const std::string& recordPath, int jobs, TerminalFeedback& feedback, std::ostream& out,
                std::ostream& err) {
  const std::string prefix = "kdr-align: --check " + recordPath + ": ";
  std::string error;
  const std::optional<RecordForCheck> record = ReadRecordFile(recordPath, error);
  if (!record) {
    err << prefix << error << '\n';
    return kExitUsage;
  }

  const std::string input = Locate(record->input.path, recordPath);
  std::string hash;
  std::uint64_t bytes = 0;
  if (!HashFile(input, hash, bytes, error)) {
    err << prefix << "the input " << input << " can't be read: " << error << '\n';
    return kExitFileFailed;
  }
  if (bytes != record->input.bytes || hash != record->input.hash) {
    err << prefix << "the input " << input << " has changed since the record was written (" << bytes
        << " bytes, " << ContentHash::kAlgorithm << ' ' << hash << "; recorded " << record->input.bytes
        << " bytes, " << record->input.hash << ")\n";
    return kExitFileFailed;
  }

  bool matches = true;
  const std::string output = Locate(record->output.path, recordPath);
  std::error_code missing;
  if (!fs::exists(output, missing)) {
    err << prefix << "note: the output " << output << " is not there to compare\n";
  } else if (!HashFile(output, hash, bytes, error)) {
    err << prefix << "the output " << output << " can't be read: " << error << '\n';
    matches = false;
  } else if (bytes != record->output.bytes || hash != record->output.hash) {
    err << prefix << "the output " << output << " has changed since the record was written (" << bytes
        << " bytes, " << ContentHash::kAlgorithm << ' ' << hash << "; recorded " << record->output.bytes
        << " bytes, " << record->output.hash << ")\n";
    matches = false;
  }

  ScratchFolder scratch;
  if (scratch.Path().empty()) {
    err << prefix << "can't create a temporary folder for the new conversion\n";
    return kExitFileFailed;
  }
  const std::string again = (fs::path(scratch.Path()) / "again.kdr").string();
  Converter converter(feedback);
  converter.Settings() = record->profile.Filters();
  converter.SettingsChanged();
  converter.SetOutputPath(again);
  converter.SetJobs(jobs);
  feedback.SetFile(input);
  bool converted = converter.LoadFile(input) == 0;
  if (converted) {
    if (record->profile.channels) SelectChannels(converter, *record->profile.channels, feedback);
    converted = converter.ConvertFile(true) == 0;
  }
  feedback.EndFile();
  if (!converted) {
    err << prefix << "the input could not be converted again\n";
    return kExitFileFailed;
  }
  if (!HashFile(again, hash, bytes, error)) {
    err << prefix << "the new conversion can't be read back: " << error << '\n';
    return kExitFileFailed;
  }
  if (bytes != record->output.bytes || hash != record->output.hash) {
    err << prefix << "converting the input again gives other bytes than the recorded output (" << bytes
        << " bytes, " << ContentHash::kAlgorithm << ' ' << hash << "; recorded " << record->output.bytes
        << " bytes, " << record->output.hash << ")\n";
    return kExitFileFailed;
  }
  if (!matches) return kExitFileFailed;
  out << recordPath << ": the input converts again to the recorded output (" << ContentHash::kAlgorithm << ' '
      << hash << ")\n";
  return kExitSuccess;
}

}  // namespace zentrel::cli
