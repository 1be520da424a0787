// kdr-align --skip-existing: a file whose output and record are already there,
// the record naming this very input (its size and hash), these settings and the
// output's own size and hash, is done and is not converted again. Anything else is converted again, and when an
// output or a record was there the reason is said.
#pragma once

#include <string>

#include "convert/SettingsProfile.h"

namespace zentrel::cli {

struct SkipDecision {
  bool skip = false;
  // For a skip, the message that says so; otherwise why an output that is there is
  // converted again, empty when there was none (or nothing to say).
  std::string message;
};

// profile: the run's profile, channels as asked (none for the default selection).
// The record holds the channels the conversion actually aligned, so the input's
// headers are read to learn which those are; the input and then the output are
// hashed last, only when everything else matches.
SkipDecision DecideSkip(const std::string& input, const std::string& output, const SettingsProfile& profile);

}  // namespace zentrel::cli
