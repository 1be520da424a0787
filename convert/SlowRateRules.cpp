// The file's one aligned rate.
#include "convert/SlowRateRules.h"

#include "convert/ConversionState.h"

namespace zentrel {

RateProblem FindAlignedRate(const HeaderSet& headers, std::int32_t& rate) {
  const std::int32_t fastRate = headers.fileHeader.fastRate();
  const auto divides = [fastRate](std::int32_t r) { return fastRate > 0 && fastRate % r == 0; };
  for (const SlowChannelHeader& header : headers.slowHeaders) {
    const std::int32_t freq = header.freq();
    if (!ConversionState::IsChannelNumber(header.channel()) || !IsAlignedRate(freq)) {
      continue;
    }
    if (rate == 0) {
      if (!divides(freq)) {
        return RateProblem::NotSubmultiple;
      }
      rate = freq;
    } else if (freq != rate) {
      return RateProblem::MoreThanOneRate;
    }
  }
  // A rate settled before this file must divide its clock too.
  if (rate != 0 && !divides(rate)) {
    return RateProblem::NotSubmultiple;
  }
  return RateProblem::None;
}

}  // namespace zentrel
