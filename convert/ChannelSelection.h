// Which slow channels a conversion is asked to align, and which of them its record
// lists: the rules the loading, the record and the command line's check of an
// existing record share, so that their lists compare equal.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/ConversionState.h"
#include "datafile/HeaderSet.h"

namespace zentrel {

using ChannelFlags = std::array<bool, ConversionState::kChannels>;

// The selection on loading: only the listed channels (numbered from 0), or by
// default each channel with a slow channel header is selected when its rate is at
// most the highest aligned rate (rates of 0 and below too; the conversion drops
// them, as it drops selected channels without a header) and the others keep
// their marks.
void ApplyLoadSelection(const HeaderSet& headers, const std::optional<std::vector<std::int32_t>>& listed,
                        ChannelFlags& selected);

// The selected channels that have a slow channel header and an aligned rate:
// what a record lists as asked for, ascending, each once.
std::vector<std::int32_t> RecordedChannels(const HeaderSet& headers, const ChannelFlags& selected);

}  // namespace zentrel
