// The texts a conversion shows: status lines and messages for the user. Texts with
// %d or %s are filled in with FormatMessage.
#pragma once

#include <cstdio>
#include <string>

namespace zentrel::text {

// Status lines.
inline constexpr const char* kWritingHeaders = "Writing headers...";
inline constexpr const char* kInitializingFilters = "Initializing filters...";
inline constexpr const char* kAllocatingBuffers = "Allocating buffers...";
inline constexpr const char* kReadingData = "Reading data...";
inline constexpr const char* kDoneReadingData = "Done reading data";
inline constexpr const char* kAligningChannel = "Aligning channel %d...";
inline constexpr const char* kWritingChannel = "Writing channel %d...";
inline constexpr const char* kReady = "Ready";

// Messages.
inline constexpr const char* kCantOpenOutput = "Can't open output file!";
inline constexpr const char* kCantOpenInput = "Can't open KDR file!";
// ValidateRates hands this text and the next to Fail without FormatMessage, so a placeholder in
// them would be shown as it stands.
inline constexpr const char* kNotSubmultiple =
    "Error: slow rate is not a submultiple of fast rate - can't continue!";
inline constexpr const char* kMoreThanOneRate =
    "Error: more than one slow-continuous rate found in file - can't continue!";
inline constexpr const char* kBlockTooLarge =
    "Error: more than 32768 samples in a block - can't continue!";
// Shown when maxSpan is still 0 after the scan's counts have been evaluated.
inline constexpr const char* kNoSamples = "Error - no nonzero sample count found in headers!";
inline constexpr const char* kFilterInitFailed =
    "There was an error initializing the filters - bad filter parameter value?";
inline constexpr const char* kOutOfMemory1 = "Error: out of memory (1)";
inline constexpr const char* kOutOfMemory2 = "Error: out of memory (2)";
// Shown when the engine's Run throws bad_alloc.
inline constexpr const char* kOutOfMemory3 = "Error: out of memory (3)";
inline constexpr const char* kOutputWritten = "Output file written as %s.";
inline constexpr const char* kBatchSummary = "%d of %d files were processed successfully.";

// Messages for damaged or unusual files and failing disks.
inline constexpr const char* kOutputIsInput =
    "Error: the output file is the input file %s - choose another output name!";
inline constexpr const char* kOutputOfEarlierFile =
    "Error: the output file %s is also the output of %s, earlier in this batch - not converted!";
inline constexpr const char* kOutputIsBatchInput =
    "Error: the output file %s is %s, an input file of this batch - not converted!";
// Exchanged with kCantWriteClosedPipe in a single FormatMessage call, so both must take the output
// path as their one %s.
inline constexpr const char* kCantWriteOutput =
    "Error: can't write the output file %s (is the disk full?) - can't continue!";
// Takes the path, then the reason, as kCantPutRecordInPlace does; one call fills in whichever is
// chosen. Only this text says that the earlier files are unchanged, so it must not be used once
// the new output is in place.
inline constexpr const char* kCantPutInPlace =
    "Error: can't put the output file %s in place (%s) - the earlier output and record are unchanged!";
inline constexpr const char* kCantPutRecordInPlace = "Error: can't put the record of the output file %s in place (%s)!";
// Only a notice: the conversion goes on without a record.
inline constexpr const char* kNoRecordForStream =
    "the output %s is not a file of its own (a pipe, a device or a descriptor): no record is written for it.";
inline constexpr const char* kCantWriteClosedPipe =
    "Error: can't write the output file %s (the pipe was closed at its other end) - can't continue!";
// An output that is a pipe or a device is written into a temporary file first.
inline constexpr const char* kCantMakeTemporary =
    "Error: can't make a temporary file in %s for the output %s (%s) - set %s to a folder you may write into!";
// Its three %s are the folder, the output and the name of the variable that sets the folder;
// unlike its neighbours it has no place for the system's reason.
inline constexpr const char* kCantWriteTemporary =
    "Error: can't write the temporary file in %s for the output %s (is the disk full?) - set %s to a folder with "
    "room for the whole output!";
// Four %s in this order: folder, output, system reason, variable name.
inline constexpr const char* kCantReadTemporary =
    "Error: can't read back the temporary file in %s for the output %s (%s) - set %s to another folder!";
inline constexpr const char* kCantReadInput = "Error: can't read the KDR file - can't continue!";
inline constexpr const char* kNegativeBlockCounts =
    "Error: a data block with a negative waveform or word count - can't continue!";
inline constexpr const char* kChannelOutOfRange =
    "Error: a continuous block of channel %d, outside channels 1 to 1024 - can't continue!";
// The channel is given counted from 1. The scan stores a pointer to this text or to
// kSeveralWaveforms and one call formats either, so both need exactly one %d.
inline constexpr const char* kBlocksOverlap =
    "Error: the continuous blocks of channel %d overlap or run backwards in time - can't continue!";
inline constexpr const char* kSeveralWaveforms =
    "Error: a continuous block of channel %d carries more than one waveform - can't continue!";
inline constexpr const char* kMoreThanSpan =
    "Error: channel %d holds more samples than its time span - can't continue!";
// Ends without "can't continue" because the run does go on after it.
inline constexpr const char* kCutShort =
    "The file is cut short inside its last data block; that incomplete block was left out.";

// printf-style formatting of one of the texts above.
template <typename... Args>
std::string FormatMessage(const char* format, Args... args) {
  // The first call only measures. The arguments must match the placeholders in number and type,
  // and text has to be passed as a C string, which is why callers use c_str().
  const int length = std::snprintf(nullptr, 0, format, args...);
  // On a formatting error, or when the result would be empty, the caller gets the unformatted
  // text.
  if (length <= 0) {
    return format;
  }
  // One more character than measured, for the terminating zero snprintf writes, and the resize
  // below drops it again. "Aligning channel %d..." with 12 measures 22, so the buffer has 23
  // characters and the result 22.
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(text.data(), text.size(), format, args...);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

}  // namespace zentrel::text
