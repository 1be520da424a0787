// Every deliberate fault shows in the written file, and none shows in a file
// written without it.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

#include "tests/support/ScratchFiles.h"
#include "tests/kdrgen/FileWalk.h"
#include "tools/kdrgen/Recording.h"

namespace zentrel::gen {
namespace {

using zentrel::testing::ScratchFolder;
using zentrel::testing::WalkedBlock;
using zentrel::testing::WalkedFile;

// Writes a recording for each fault, reads it back and asks a predicate whether the fault shows.
// Base() supplies the plan, WriteRecording turns it into a file in a scratch folder, WalkFile
// parses that file, and Detectors() maps each fault to the test run on the parsed result. A
// detector has to be false for the clean file and true for the faulty one, so a predicate that is
// too broad fails as surely as one that is too narrow. The remaining tests check that faults stay
// local, where a cut file ends, and that fault names are unique and can be parsed back.
constexpr std::int64_t kTicksPerSample = 40;  // fast rate 40000, slow rate 1000

// Two seconds at rate 1000 give each channel 2000 samples, that is four blocks of 500; the totals
// and the cut payload checked below depend on these numbers. The plan leaves its fast rate at the
// default, which has to agree with kTicksPerSample. More than one slow channel is needed because a
// plan with a single one is refused for TwoSlowRates.
RecordingPlan Base() {
  RecordingPlan plan;
  plan.slowChannels = {{0, "FP01", 1000}, {4, "FP05", 1000}, {6, "FP07", 1000}};
  plan.spikeChannels = 2;
  plan.eventChannels = 1;
  plan.seconds = 2;
  plan.blockSamples = 500;
  plan.seed = 3;
  return plan;
}

// Sees only what WalkFile stored: a block whose payload was cut short is not in the list, and a
// file with refused headers has no blocks, so the answer is then false.
bool AnyBlock(const WalkedFile& w, const std::function<bool(const DataBlockHeader&)>& test) {
  for (const WalkedBlock& b : w.blocks) {
    if (test(b.header)) return true;
  }
  return false;
}

// Whether some continuous block of a channel starts before the end of, or before, the channel's previous one.
bool ChannelRunsBack(const WalkedFile& w, bool beforeStart) {
  // The pointers refer to headers inside w.blocks, which stays unchanged for the whole walk.
  std::map<int, const DataBlockHeader*> previous;
  for (const WalkedBlock& b : w.blocks) {
    const DataBlockHeader& h = b.header;
    // Blocks without waveforms carry no samples, so they neither count as running back nor become
    // the block that the next one is compared with.
    if (h.type() != kContinuousBlockType || h.waveforms() <= 0) continue;
    if (const auto it = previous.find(h.channel()); it != previous.end()) {
      const std::int64_t start = it->second->timestamp();
      // 500 words from tick 20000 end at 20000 + 500 * 40 = 40000. The sum is made in 64 bits, so
      // a block late in a recording can't wrap.
      const std::int64_t end = start + std::int64_t{it->second->words()} * kTicksPerSample;
      const std::int64_t t = h.timestamp();
      // The two cases exclude each other, which keeps OverlappingBlocks and BackwardsBlocks apart.
      // After a block covering 20000 to 40000, a start at 10000 runs backwards, 30000 overlaps,
      // and 40000 is neither.
      if (beforeStart ? t < start : (t >= start && t < end)) return true;
    }
    previous[h.channel()] = &h;
  }
  return false;
}

// Fields 0, 1 and 2 are the spike, event and slow counts at bytes 140, 144 and 148. The value
// comes from the raw header, which WalkFile keeps even when ReadHeaders refuses the file, and that
// refusal is itself part of the condition.
bool CountIs(const WalkedFile& w, int field, std::int32_t value) {
  return !w.headersRead && le::ReadI32(&w.rawFileHeader.bytes[140 + 4 * field]) == value;
}

// How each fault shows in a file.
const std::map<Fault, std::function<bool(const WalkedFile&)>>& Detectors() {
  // Built once and shared, so an iterator from one call can be compared with end() from another.
  static const std::map<Fault, std::function<bool(const WalkedFile&)>> detectors = {
      {Fault::SpikeCountNegative, [](const WalkedFile& w) { return CountIs(w, 0, -1); }},
      {Fault::SpikeCountAboveLimit, [](const WalkedFile& w) { return CountIs(w, 0, 513); }},
      {Fault::EventCountNegative, [](const WalkedFile& w) { return CountIs(w, 1, -1); }},
      {Fault::EventCountAboveLimit, [](const WalkedFile& w) { return CountIs(w, 1, 65); }},
      {Fault::SlowCountNegative, [](const WalkedFile& w) { return CountIs(w, 2, -1); }},
      {Fault::SlowCountAboveLimit, [](const WalkedFile& w) { return CountIs(w, 2, 1025); }},
      {Fault::ShorterThanHeaders,
       [](const WalkedFile& w) {
         return !w.headersRead &&
                w.error == "The file is shorter than its headers - it is not a KDR file or it is damaged.";
       }},
      {Fault::SlowHeaderChannelOutOfRange,
       [](const WalkedFile& w) { return !w.headersRead && w.error.find("Slow channel header") == 0; }},
      {Fault::NegativeWaveforms, [](const WalkedFile& w) { return AnyBlock(w, [](auto& h) { return h.waveforms() < 0; }); }},
      {Fault::NegativeWords, [](const WalkedFile& w) { return AnyBlock(w, [](auto& h) { return h.words() < 0; }); }},
      {Fault::OversizedBlock,
       [](const WalkedFile& w) {
         // The block type splits this fault from OversizedContinuousBlock, and exactly 32768
         // samples does not count as oversized.
         return AnyBlock(w, [](auto& h) { return h.type() != kContinuousBlockType && h.payloadSamples() > 32768; });
       }},
      {Fault::OversizedContinuousBlock,
       [](const WalkedFile& w) {
         return AnyBlock(w, [](auto& h) { return h.type() == kContinuousBlockType && h.payloadSamples() > 32768; });
       }},
      {Fault::ContinuousChannelOutOfRange,
       [](const WalkedFile& w) {
         return AnyBlock(w, [](auto& h) {
           return h.type() == kContinuousBlockType && (h.channel() < 0 || h.channel() > 1023);
         });
       }},
      {Fault::FastRateZero, [](const WalkedFile& w) { return w.headersRead && w.headers.fileHeader.fastRate() == 0; }},
      {Fault::FastRateNegative, [](const WalkedFile& w) { return w.headersRead && w.headers.fileHeader.fastRate() < 0; }},
      {Fault::OverlappingBlocks, [](const WalkedFile& w) { return ChannelRunsBack(w, false); }},
      {Fault::BackwardsBlocks, [](const WalkedFile& w) { return ChannelRunsBack(w, true); }},
      {Fault::MultiWaveformContinuousBlock,
       [](const WalkedFile& w) {
         return AnyBlock(w, [](auto& h) { return h.type() == kContinuousBlockType && h.waveforms() > 1; });
       }},
      {Fault::OneWaveformZeroWords,
       [](const WalkedFile& w) { return AnyBlock(w, [](auto& h) { return h.waveforms() == 1 && h.words() == 0; }); }},
      {Fault::DuplicateSlowChannel,
       [](const WalkedFile& w) {
         // insert reports false in second when the number is already in the set, so the first
         // repeat ends the search.
         std::set<std::int32_t> seen;
         for (const auto& h : w.headers.slowHeaders) {
           if (!seen.insert(h.channel()).second) return true;
         }
         return false;
       }},
      {Fault::EndsInsidePayload, [](const WalkedFile& w) { return w.payloadCutShort; }},
      {Fault::TwoSlowRates,
       [](const WalkedFile& w) {
         std::set<std::int32_t> rates;
         for (const auto& h : w.headers.slowHeaders) {
           // Only rates from 1 to 2000 count, so a channel with rate 0 or a faster one does not
           // pass for a second slow rate.
           if (h.freq() >= 1 && h.freq() <= 2000) rates.insert(h.freq());
         }
         return rates.size() > 1;
       }},
      {Fault::RateNotDividingFastRate,
       [](const WalkedFile& w) {
         for (const auto& h : w.headers.slowHeaders) {
           // The lower bound is tested first, which keeps a rate of 0 from reaching the remainder.
           // With a fast rate of 40000, a rate of 1000 leaves 0 and passes, while 300 would leave
           // 100 and be found.
           if (h.freq() >= 1 && h.freq() <= 2000 && w.headers.fileHeader.fastRate() % h.freq() != 0) return true;
         }
         return false;
       }},
  };
  return detectors;
}

TEST(Faults, EachFaultShowsInTheFileAndNoOtherFileHasIt) {
  ScratchFolder scratch;
  std::string error;
  ASSERT_TRUE(WriteRecording(Base(), scratch.Path("clean.kdr"), error)) << error;
  const WalkedFile clean = zentrel::testing::WalkFile(scratch.Path("clean.kdr"));
  ASSERT_TRUE(clean.headersRead) << clean.error;

  for (Fault fault : AllFaults()) {
    const auto it = Detectors().find(fault);
    if (it == Detectors().end()) {
      ADD_FAILURE() << "no detector for " << FaultName(fault);
      // Moves on before the end iterator could be dereferenced, and the other faults are still
      // tested.
      continue;
    }
    // Without this check a detector that is true for any file would pass the one below.
    EXPECT_FALSE(it->second(clean)) << FaultName(fault) << " shows in a file written without it";

    RecordingPlan plan = Base();
    plan.fault = fault;
    const std::string path = scratch.Path(std::string(FaultName(fault)) + ".kdr");
    ASSERT_TRUE(WriteRecording(plan, path, error)) << FaultName(fault) << ": " << error;
    const WalkedFile faulty = zentrel::testing::WalkFile(path);
    EXPECT_TRUE(it->second(faulty)) << FaultName(fault) << " does not show";
  }
}

TEST(Faults, AFaultLeavesTheRestOfTheRecordingAlone) {
  // The block faults change one spot; every channel still has its blocks.
  ScratchFolder scratch;
  for (Fault fault : {Fault::OverlappingBlocks, Fault::NegativeWaveforms, Fault::FastRateZero}) {
    RecordingPlan plan = Base();
    plan.fault = fault;
    std::string error;
    ASSERT_TRUE(WriteRecording(plan, scratch.Path("f.kdr"), error)) << error;
    const WalkedFile w = zentrel::testing::WalkFile(scratch.Path("f.kdr"));
    ASSERT_TRUE(w.headersRead) << w.error;
    std::map<int, std::int64_t> samples;
    for (const WalkedBlock& b : w.blocks) {
      // A negative sample count adds nothing instead of lowering the channel's total.
      if (b.header.type() == kContinuousBlockType) samples[b.header.channel()] += std::max(0, b.header.payloadSamples());
    }
    // 2 seconds at rate 1000 make 2000 samples per channel, so the faulty spot has taken no
    // samples away.
    EXPECT_EQ(samples, (std::map<int, std::int64_t>{{0, 2000}, {4, 2000}, {6, 2000}})) << FaultName(fault);
    EXPECT_EQ(w.endOfBlocks, w.length);
  }
}

TEST(Faults, TheFileEndsHalfwayThroughALastPayload) {
  ScratchFolder scratch;
  RecordingPlan plan = Base();
  plan.fault = Fault::EndsInsidePayload;
  plan.trailingStrayBytes = 5;  // the cut payload takes the place of stray bytes
  std::string error;
  ASSERT_TRUE(WriteRecording(plan, scratch.Path("cut.kdr"), error)) << error;
  const WalkedFile w = zentrel::testing::WalkFile(scratch.Path("cut.kdr"));
  ASSERT_TRUE(w.payloadCutShort);
  // WalkFile moves endOfBlocks only after a complete payload, so the difference includes the cut
  // block's header. Had the 5 stray bytes been written too, it would be 521.
  EXPECT_EQ(w.length - w.endOfBlocks, 16u + 500u);  // a header and half of 500 samples
}

TEST(Faults, NamesRoundTrip) {
  std::set<std::string_view> names;
  for (Fault fault : AllFaults()) {
    // None stands for a plan without a fault; it has a name that can be parsed, but it must stay
    // out of the list that the tests loop over.
    EXPECT_NE(fault, Fault::None);
    const std::string_view name = FaultName(fault);
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(FaultFromName(name), fault) << name;
  }
  EXPECT_EQ(FaultFromName("none"), Fault::None);
  EXPECT_FALSE(FaultFromName("no-such-fault").has_value());
}

}  // namespace
}  // namespace zentrel::gen
