// Reproducing a conversion from its record.
#include "cli/RecordCheck.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "cli/AlignFiles.h"
#include "cli/CommandLine.h"
#include "cli/StopSignals.h"
#include "convert/ConversionRecord.h"
#include "convert/Converter.h"
#include "datafile/ContentHash.h"
#include "platform/Platform.h"

namespace zentrel::cli {

namespace {

namespace fs = std::filesystem;

// A file named in the record: where it was, or else the file of that name in the
// record's folder (records and outputs move together).
std::string Locate(const std::string& recorded, const std::string& recordPath) {
  std::error_code error;
  // The error_code overload gives false instead of throwing, so a recorded path that can't be
  // examined is treated like a missing one.
  if (fs::exists(platform::PathFromUtf8(recorded), error)) return recorded;
  const fs::path beside =
      platform::PathFromUtf8(recordPath).parent_path() / platform::PathFromUtf8(recorded).filename();
  // When neither place has the file, the recorded path is returned, so that later messages name
  // the path in the record.
  return fs::exists(beside, error) ? platform::Utf8FromPath(beside) : recorded;
}

// A private folder for the new conversion, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::error_code error;
    const fs::path temporary = fs::temp_directory_path(error);
    // A failure in this constructor shows only as an empty path_, which CheckRecord tests before
    // using the folder.
    if (error) return;
    // A new folder under a fresh name: creating it fails when the name is taken.
    static unsigned counter = 0;
    const auto tag = static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path folder = temporary / ("kdr-align-check-" + std::to_string(platform::ProcessId()) + "-" +
                                           std::to_string((tag + counter++ * 7919ull) % 1000000000ull));
      // False without an error means that a folder of this name exists; the next attempt then adds
      // 7919 more to the tag. A real error ends the attempts at once.
      if (fs::create_directory(folder, error)) {
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace, error);
        // Set only once the folder has been created here, so the destructor never removes one that
        // was already there.
        path_ = platform::Utf8FromPath(folder);
        return;
      }
      if (error) return;
    }
  }
  ~ScratchFolder() {
    std::error_code error;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    if (!path_.empty()) fs::remove_all(platform::PathFromUtf8(path_), error);
  }
  // Not copyable, because a copy's destructor would remove the folder while the other object still
  // uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

int CheckRecord(const std::string& recordPath, int jobs, TerminalFeedback& feedback, std::ostream& out,
                std::ostream& err, const StopRequest& stop) {
  const std::string prefix = "kdr-align: --check " + recordPath + ": ";
  const auto stopped = [&] { return stop.raised != nullptr && stop.raised->load(); };
  // Said once, at the first safe point after the request; the scratch folder (when
  // there is one) goes with its object on the way out.
  const auto interrupted = [&] {
    // Without a signal function the number is 0 and the status is the bare base of 128; SIGINT,
    // which is 2, gives 130.
    const int signal = stop.signal ? stop.signal() : 0;
    err << prefix << "interrupted by " << SignalName(signal) << "; the check was not finished\n";
    return kExitSignalBase + signal;
  };
  std::string error;
  const std::optional<RecordForCheck> record = ReadRecordFile(recordPath, error);
  if (!record) {
    err << prefix << error << '\n';
    return kExitUsage;
  }

  const std::string input = Locate(record->input.path, recordPath);
  std::string hash;
  std::uint64_t bytes = 0;
  // The request is looked at between the long steps: here, before the scratch folder is made and
  // after the conversion. HashFile isn't handed the request, so a hash that has begun runs to its
  // end.
  if (stopped()) return interrupted();
  if (!HashFile(input, hash, bytes, error)) {
    err << prefix << "the input " << input << " can't be read: " << error << '\n';
    return kExitFileFailed;
  }
  // A changed input ends the check, since converting it again would say nothing about the recorded
  // output.
  if (bytes != record->input.bytes || hash != record->input.hash) {
    err << prefix << "the input " << input << " has changed since the record was written (" << bytes
        << " bytes, " << ContentHash::kAlgorithm << ' ' << hash << "; recorded " << record->input.bytes
        << " bytes, " << record->input.hash << ")\n";
    return kExitFileFailed;
  }

  // Turns false when the output on disk is unreadable or differs, but the conversion is still
  // repeated, so the user also learns whether the input reproduces the record. A missing output
  // gives just a note and can still end in success.
  bool matches = true;
  const std::string output = Locate(record->output.path, recordPath);
  std::error_code missing;
  if (!fs::exists(platform::PathFromUtf8(output), missing)) {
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

  if (stopped()) return interrupted();
  // Declared before the converter and so destroyed after it: the folder is removed when the
  // converter is already gone.
  ScratchFolder scratch;
  if (scratch.Path().empty()) {
    err << prefix << "can't create a temporary folder for the new conversion\n";
    return kExitFileFailed;
  }
  const std::string again = platform::Utf8FromPath(platform::PathFromUtf8(scratch.Path()) / "again.kdr");
  Converter converter(feedback);
  converter.Settings() = record->profile.Filters();
  converter.SettingsChanged();
  converter.SetOutputPath(again);
  converter.SetJobs(jobs);
  converter.SetStopRequest(stop.raised);
  feedback.SetFile(input);
  bool converted = converter.LoadFile(input) == 0;
  if (converted) {
    // Channels are selected after loading and before converting. A record without channels leaves
    // the converter's own selection in place.
    converted = !record->profile.channels || SelectChannels(converter, *record->profile.channels, feedback);
    converted = converted && converter.ConvertFile(true) == 0;
  }
  // Reached whether the conversion worked or not, so each SetFile is matched by an EndFile before
  // a message is written to err.
  feedback.EndFile();
  // Tested before converted, so that a conversion cut short by a signal is reported as
  // interrupted, with the signal's status, and not as a failed file.
  if (stopped()) return interrupted();
  if (!converted) {
    err << prefix << "the input could not be converted again\n";
    return kExitFileFailed;
  }
  // From here hash and bytes describe the new conversion, no longer the output on disk.
  if (!HashFile(again, hash, bytes, error)) {
    err << prefix << "the new conversion can't be read back: " << error << '\n';
    return kExitFileFailed;
  }
  // The comparison is with the record's values, so it works without the old output file.
  if (bytes != record->output.bytes || hash != record->output.hash) {
    err << prefix << "converting the input again gives other bytes than the recorded output (" << bytes
        << " bytes, " << ContentHash::kAlgorithm << ' ' << hash << "; recorded " << record->output.bytes
        << " bytes, " << record->output.hash << ")\n";
    return kExitFileFailed;
  }
  // The input reproduces the record, but the output on disk was found unreadable or different
  // above, so the check still fails; its message has already been written.
  if (!matches) return kExitFileFailed;
  out << recordPath << ": the input converts again to the recorded output (" << ContentHash::kAlgorithm << ' '
      << hash << ")\n";
  return kExitSuccess;
}

}  // namespace zentrel::cli
