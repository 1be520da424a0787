// The CLI11 definition of kdr-align's options and the checks of their values.
#include "cli/CommandLine.h"

// GCC's flow analysis reports a false null dereference inside CLI11's inlined
// string helpers; the warning stays on for our own code.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"
#include <CLI/CLI.hpp>
#pragma GCC diagnostic pop

#include "cli/FileList.h"
#include "cli/HelpFormat.h"
#include "cli/OutputPlacement.h"
#include "cli/ResponseTable.h"
#include "convert/SlowRateRules.h"
#include "filters/PreampPresets.h"

#ifndef ZENTREL_VERSION
// Used when the build passes no version. It has to stay something that can be appended to a
// std::string, because --version shows it behind "kdr-align ".
#define ZENTREL_VERSION "unknown"
#endif

namespace zentrel::cli {

namespace {

// Adjacent literals are joined with nothing between them, so each piece that goes on in the next
// one ends with its own space.
constexpr const char* kDescription =
    "Removes the phase shift of the recording chain's analog filters from the slow "
    "(field potential) channels of KDR recordings. Each FILE is converted with the same "
    "settings into FILE-aligned.kdr (a .kdr ending of FILE, in any case, replaced; a pipe or a "
    "device needs -o); the input is never changed.";

// The help's last sections, after the options.
constexpr const char* kClosingSections =
    "\n"
    "Exit status:\n"
    "  0    every FILE was converted (or skipped as already converted); with --check,\n"
    "       the record, its input and its output all match\n"
    "  1    at least one FILE could not be converted (each said why); with --check,\n"
    "       something differs\n"
    "  2    the command line was wrong, or with --check the record could not be read\n"
    "       or is damaged\n"
    "  130, 143, 129\n"
    "       stopped by Ctrl+C (SIGINT), SIGTERM or SIGHUP (128 plus the signal's\n"
    "       number); the file being converted is left as it was before the run,\n"
    "       and so is a --check's temporary folder; a signal that was ignored when\n"
    "       kdr-align started (nohup) stays ignored\n"
    "\n"
    "Files:\n"
    "  NAME-aligned.kdr\n"
    "       the aligned recording, beside its input (or in --output-dir)\n"
    "  NAME-average.csv\n"
    "       with --average: the triggered averages, beside the input (or in\n"
    "       --output-dir)\n"
    "  NAME-aligned.json\n"
    "       its record: the input's and the output's size and hash, the settings\n"
    "       and the filter stages, for --check and --skip-existing\n"
    "  settings profiles\n"
    "       JSON files written by --save-settings or the window's \"Save\n"
    "       Settings...\", read by --settings\n"
    "\n"
    "Examples:\n"
    "  kdr-align rec.kdr\n"
    "       converts rec.kdr into rec-aligned.kdr with the default settings\n"
    "  kdr-align --preset 3 --channels 1-4 day1/*.kdr\n"
    "       converts channels 1 to 4 of every recording of day1 with preset 3\n"
    "  kdr-align --highpass butterworth:2:0.5 --save-settings rig.json\n"
    "       writes a profile of the rig's settings, converting nothing\n"
    "  find /data -name '*.kdr' -print0 | kdr-align --settings rig.json --null\n"
    "  --files-from - --skip-existing\n"
    "       converts every recording below /data that is not converted yet\n"
    "  kdr-align --check rec-aligned.json\n"
    "       checks that rec-aligned.kdr is what its record says\n"
    "  kdr-align --response --settings rig.json --rate 1000\n"
    "       prints the chain's gain and delay, for a methods section\n"
    "  kdr-align --average event:1 --window -200:800 --settings rig.json rec.kdr\n"
    "       writes rec-average.csv, the event-triggered averages of rec.kdr's slow\n"
    "       channels before and after alignment, and prints their peaks\n";

// Prints the message with a pointer to --help and returns kExitUsage, so a caller can report and
// build its ParseOutcome in one expression. The message comes without the program name and without
// a line end, as both are added here.
int UsageError(std::ostream& err, const std::string& message) {
  err << "kdr-align: " << message << "\nRun with --help for more information.\n";
  return kExitUsage;
}

// The number printed is the preset's index, the same number --preset takes.
void ListPresets(std::ostream& out) {
  const auto& presets = PreampPresets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    // One-digit positions get a leading space so that the labels line up: " 9  ..." above "10
    // ...".
    out << (i < 10 ? " " : "") << i << "  " << presets[i].label << '\n';
  }
}

}  // namespace

// Works in three stages: options are bound to local variables, CLI11 fills them, then the texts
// are turned into values and the modes are told apart. The order of the later checks decides which
// mode wins: --list-presets, --check, --response, --save-settings, then --average or a conversion.
// Modes that finish here return an empty request with their exit status; a filled request means
// the caller still has work to do. The first problem found ends the parse, so one usage error is
// reported at a time.
ParseOutcome ParseCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  CLI::App app(kDescription, "kdr-align");
  // Options start with - everywhere: on Windows CLI11 would take a path such as
  // /data/day1.kdr for a /option.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", std::string("kdr-align ") + ZENTREL_VERSION);
  UsePlainHelp(app, kClosingSections);

  // CLI11 keeps references to the variables given to add_option and add_flag and writes to them
  // during parse. They all have to be declared in this scope, outliving the parse call, and not
  // inside a helper that returns before it.
  AlignRequest request;
  std::string highpass, lowpass, separator, headstage, channels, output;
  bool listPresets = false;
  // Options with a check name their value through option_text, not type_name: CLI11 adds the
  // check's description to the type name, and the plain help would then show the range as well.
  // The upper limit follows kPreampPresetCount, but the help text spells out 11, so a change to
  // the preset list touches both.
  app.add_option("--preset", request.chain.preset,
                 "preamp preset, its position 0..11 in the preset list (see --list-presets); default 0")
      ->check(CLI::Range(0, kPreampPresetCount - 1))
      ->option_text("N");
  app.add_option("--highpass", highpass,
                 "arbitrary preamp highpass, replacing the preset's: T = none, butterworth, "
                 "bessel or elliptic, P = 1, 2 or 4 poles, F = corner in Hz (at least 0.0249, below 2000)")
      ->type_name("T:P:F");
  app.add_option("--lowpass", lowpass,
                 "arbitrary preamp lowpass, replacing the preset's; same form (for T = none, "
                 ":P:F may be left out)")
      ->type_name("T:P:F");
  app.add_option("--separator", separator,
                 "enables the separator lowpass: T = butterworth, bessel or elliptic, "
                 "P = 2, 4, 6, 8, 10 or 12 poles, F = corner in Hz (below 2000)")
      ->type_name("T:P:F");
  // A flag of its own, because leaving --separator out means "keep what the profile says". With a
  // profile that turns the separator on, no option leaves it on and --no-separator turns it off.
  app.add_flag("--no-separator", request.chain.noSeparator,
               "turns the separator lowpass off (where a --settings profile turned it on)");
  app.add_option("--headstage", headstage, "headstage coupling: dc, ac (0.3 Hz) or vlsi (0.8 Hz); default dc")
      ->type_name("dc|ac|vlsi");
  app.add_flag("--breakout", request.chain.breakoutBoard,
               "the AC-coupled breakout board's highpass is part of the chain");
  // The exclusion works in both directions although it is declared once. CLI11 looks the other
  // option up by name at this moment, so --breakout has to be added first; the same goes for
  // --output before --output-dir.
  app.add_flag("--no-breakout", request.chain.noBreakout,
               "the breakout board is not part of the chain (where a --settings profile says it is)")
      ->excludes("--breakout");
  std::string method;
  app.add_option("--method", method,
                 "how the channels are aligned: reverse (default) runs the modelled chain backwards, which "
                 "cancels its phase and applies its gain a second time; phase cancels the chain's phase alone, "
                 "so the aligned channel keeps the recorded amplitude at every frequency")
      ->type_name("reverse|phase");
  // The rate in the help is built from kHighestAlignedRate, so it follows the constant.
  app.add_option("--channels", channels,
                 "slow channels to align, numbered from 1, e.g. 1,3,5-8; default: every slow "
                 "channel of at most " + std::to_string(kHighestAlignedRate) + " Hz")
      ->type_name("LIST");
  app.add_option("-o,--output", output, "output path, with exactly one FILE (not with --output-dir)")->type_name("PATH");
  std::string filesFrom, outputDir;
  bool nulSeparated = false;
  CLI::Option* filesFromOption =
      app.add_option("--files-from", filesFrom,
                     "also converts the files listed in LIST, one path a line (- reads the list from "
                     "standard input); empty lines are skipped")
          ->type_name("LIST");
  // Refused by the parser without --files-from, since it only says how that list is separated.
  app.add_flag("--null", nulSeparated, "the --files-from list is separated by NUL bytes, as find -print0 writes it")
      ->needs(filesFromOption);
  CLI::Option* outputDirOption =
      app.add_option("--output-dir", outputDir,
                     "writes each output, and its record, into the folder DIR under its usual name instead of "
                     "beside its input (for recordings on read-only storage)")
          ->type_name("DIR")
          ->excludes("--output");
  app.add_flag("--skip-existing", request.skipExisting,
               "skips a file whose output and record are there already and whose record names this very "
               "input (size and hash) and these settings; anything else is converted again, so a stopped "
               "batch started again finishes the rest");
  app.add_option("--parallel-files", request.parallelFiles,
                 "converts N files at once, 1 to 256 (default 1), each file's messages shown together and in list "
                 "order; without --jobs the cores are shared among them")
      ->check(CLI::Range(1, 256))
      ->option_text("N");
  app.add_flag("-q,--quiet", request.quiet, "no progress display");
  app.add_flag("--verbose", request.verbose,
               "after each file, a line on standard error with the samples that went each way through the "
               "sweep (vector, fade, skip, run) and the zero gaps that took each way");
  // The starting value is what remains when the option is not given, and it leads to
  // SubnormalChoice::Measured below.
  std::string subnormals = "measure";
  app.add_option("--subnormals", subnormals,
                 "how zero gaps are taken once their filter states near subnormal numbers: measure (the default) "
                 "times this processor once; fast keeps them in the vector kernel; slow steps them in scalar "
                 "arithmetic, as on processors that are slow with subnormal numbers. The output is the same")
      ->check(CLI::IsMember({"measure", "fast", "slow"}))
      ->option_text("WAY");
  // The range starts at 1, so the 0 that stands for one thread per core can't be typed; it is
  // reached by leaving the option out.
  app.add_option("-j,--jobs", request.jobs,
                 "threads that align channels side by side, 1 to 1024 (default: one per core)")
      ->check(CLI::Range(1, 1024))
      ->option_text("N");
  std::string settingsFile, saveSettingsFile;
  app.add_option("--settings", settingsFile,
                 "starts from the settings profile FILE (a JSON file written by --save-settings or by "
                 "the window's \"Save Settings...\"); the other options given change it")
      ->type_name("FILE");
  CLI::Option* saveFlag =
      app.add_option("--save-settings", saveSettingsFile,
                     "writes the settings profile that the other options describe to FILE and converts "
                     "nothing; a FILE to convert with it is a usage error")
          ->type_name("FILE");
  app.add_flag("--no-record", request.chain.noRecord,
               "writes no record (NAME-aligned.json, how the output was made) beside each output");
  std::string checkRecord;
  app.add_option("--check", checkRecord,
                 "converts the input of the record RECORD (a NAME-aligned.json) again with the recorded "
                 "settings into a temporary file and compares it, the input and the output with the "
                 "recorded hashes: exit status 0 when all match, 1 when anything differs, 2 when the "
                 "record can't be read")
      ->type_name("RECORD");
  app.add_flag("--list-presets", listPresets, "lists the preamp presets and their positions");
  bool response = false;
  // At the default of 1000 Hz half the rate is 500 Hz, so all six frequencies of the table, up to
  // 150 Hz, lie below it.
  std::int32_t responseRate = kDefaultResponseRate;
  CLI::Option* responseFlag =
      app.add_flag("--response", response,
                   "prints the recording chain's gain (dB) and delay (ms) at 1, 4, 8, 30, 80 and 150 Hz "
                   "(those below half the slow rate) for the settings given, for methods sections; "
                   "converts nothing, and a FILE with it is a usage error");
  app.add_option("--rate", responseRate, "slow rate in Hz for --response, " + std::to_string(kLowestAlignedRate) + " to " +
                     std::to_string(kHighestAlignedRate) + " (default 1000)")
      ->check(CLI::Range(kLowestAlignedRate, kHighestAlignedRate))
      ->needs(responseFlag)
      ->option_text("HZ");
  std::string averageText, windowText;
  CLI::Option* averageOption =
      app.add_option("--average", averageText,
                     "converts nothing: writes NAME-average.csv with the average of each slow channel (or of "
                     "--channels) around every block of TYPE (spike, event or a block type number) and CHANNEL "
                     "(the blocks' channel field), as recorded and as aligned with the settings given, and prints "
                     "the latency of each average's largest deviation from its pre-trigger mean")
          ->type_name("TYPE:CHANNEL");
  app.add_option("--window", windowText,
                 "the stretch around each trigger that --average averages, in ms from FROM to TO (default "
                 "-200:800, at most 60000 ms long); triggers whose window leaves the recording or meets a gap are left out and counted")
      ->needs(averageOption)
      ->type_name("FROM:TO");
  // Not marked as required, because --list-presets, --check, --response and --save-settings run
  // without a FILE and --files-from can supply the paths. The modes that need one are checked by
  // hand further down.
  app.add_option("FILE", request.files, "KDR recordings to convert")->type_name("");

  // CLI11 skips the first entry as the program's name. Without it the first real argument would be
  // lost.
  std::vector<const char*> argv{"kdr-align"};
  for (const std::string& arg : args) {
    // The pointers borrow the text of args, which has to stay unchanged until parse has returned.
    argv.push_back(arg.c_str());
  }
  try {
    // Help and version leave this call as exceptions too, so nothing below runs for them.
    app.parse(static_cast<int>(argv.size()), argv.data());
  } catch (const CLI::Success& success) {
    // CLI::Success derives from CLI::ParseError, so its handler has to stand first; otherwise
    // --help would be reported as a usage error. exit prints the help or version and gives status
    // 0.
    return {std::nullopt, app.exit(success, out, err)};
  } catch (const CLI::ParseError& error) {
    // UsageError replaces CLI11's own exit codes, so wrong options end with status 2 like the
    // errors found below.
    return {std::nullopt, UsageError(err, error.what())};
  }

  // Comes before the values are interpreted: --list-presets with an unreadable --highpass text
  // still prints the list. What the parser itself refuses, such as --preset 99, has already
  // failed.
  if (listPresets) {
    ListPresets(out);
    return {std::nullopt, kExitSuccess};
  }
  // IsMember has let through only the three words, so the last branch means "measure".
  request.sweep.subnormals = subnormals == "fast"   ? SubnormalChoice::Fast
                             : subnormals == "slow" ? SubnormalChoice::Slow
                                                    : SubnormalChoice::Measured;
  std::string error;
  // The three filter options differ only in text, name, role and destination. target is a
  // reference into request.chain, so a parsed filter lands in the request directly, even through
  // the const loop variable.
  const struct {
    const std::string& text;
    const char* name;
    FilterRole role;
    std::optional<FilterChoice>& target;
  } filters[] = {
      {highpass, "--highpass", FilterRole::Highpass, request.chain.highpass},
      {lowpass, "--lowpass", FilterRole::Lowpass, request.chain.lowpass},
      {separator, "--separator", FilterRole::Separator, request.chain.separator},
  };
  for (const auto& filter : filters) {
    // An option not given leaves its target empty, which keeps "not given" apart from a filter
    // explicitly set to none. Counting also catches an option given with an empty text, which goes
    // to ParseFilter.
    if (app.count(filter.name) == 0) {
      continue;
    }
    filter.target = ParseFilter(filter.text, filter.role, error);
    if (!filter.target) {
      return {std::nullopt, UsageError(err, std::string(filter.name) + ": " + error)};
    }
  }
  if (app.count("--headstage") != 0) {
    const std::optional<HeadstageCoupling> coupling = ParseHeadstage(headstage, error);
    if (!coupling) {
      return {std::nullopt, UsageError(err, "--headstage: " + error)};
    }
    request.chain.headstage = *coupling;
  }
  if (app.count("--method") != 0) {
    request.chain.method = MethodNamed(method);
    // MethodNamed takes no error string, so an empty result is put into words here.
    if (!request.chain.method) {
      return {std::nullopt, UsageError(err, "--method: must be reverse or phase, not " + method)};
    }
  }
  // Returns before a profile is built, since the settings come from the record. Filter, headstage
  // and method texts were still checked above, while options handled further down, such as
  // --settings or --channels, are not looked at.
  if (app.count("--check") != 0) {
    if (!request.files.empty() || filesFromOption->count() != 0) {
      return {std::nullopt, UsageError(err, "--check takes the record alone; give no FILE")};
    }
    request.check = checkRecord;
    return {std::move(request), kExitSuccess};
  }
  // Both options have defaults (preset 0, coupling dc), so the value alone would not tell --preset
  // 0 from no --preset. The two flags have to be set before ProfileFrom reads the chain.
  request.chain.presetGiven = app.count("--preset") != 0;
  request.chain.headstageGiven = app.count("--headstage") != 0;
  if (request.chain.separator && request.chain.noSeparator) {
    return {std::nullopt, UsageError(err, "--separator and --no-separator contradict each other")};
  }
  // Stays at its defaults without --settings; the options are then laid over those.
  SettingsProfile base;
  if (app.count("--settings") != 0) {
    std::optional<SettingsProfile> read = ReadProfileFile(settingsFile, error);
    if (!read) {
      return {std::nullopt, UsageError(err, "--settings " + settingsFile + ": " + error)};
    }
    base = std::move(*read);
  }
  // Every chain option has to be in request.chain by now: --response, --save-settings and the
  // conversion take their settings from this profile, not from the single options. Only the
  // channels are added later.
  request.profile = ProfileFrom(request.chain, std::move(base));
  // Comes after the profile, so that the table shows the profile's filters with the options
  // applied, and before --channels, which the table has no use for.
  if (response) {
    if (!request.files.empty() || filesFromOption->count() != 0) {
      return {std::nullopt, UsageError(err, "--response converts nothing; give no FILE")};
    }
    // The status of PrintResponse becomes the program's.
    return {std::nullopt, PrintResponse(request.profile.Filters(), responseRate, app.count("--method") != 0, out, err)};
  }
  // Typed numbers start at 1 and the request's at 0, so 1,3,5-8 stands for channels 0, 2 and 4 to
  // 7. A list given here replaces the profile's as a whole.
  if (app.count("--channels") != 0) {
    request.channels = ParseChannelList(channels, error);
    if (!request.channels) {
      return {std::nullopt, UsageError(err, "--channels: " + error)};
    }
    request.profile.channels = request.channels;
  }
  // Copies back the other way, so a list that came from the --settings file is used too. From here
  // both fields agree; when both are empty, the default selection applies.
  request.channels = request.profile.channels;
  // Has to follow the channels, or the saved profile would lack the --channels list. A
  // --files-from list is refused by its presence alone, without being read.
  if (saveFlag->count() != 0) {
    if (!request.files.empty() || filesFromOption->count() != 0) {
      return {std::nullopt, UsageError(err, "--save-settings converts nothing; give no FILE")};
    }
    if (!WriteProfileFile(saveSettingsFile, request.profile, error)) {
      // The command line was right and only the writing failed, hence status 1 without the hint to
      // --help.
      err << "kdr-align: --save-settings: " << error << '\n';
      return {std::nullopt, kExitFileFailed};
    }
    return {std::nullopt, kExitSuccess};
  }
  // Read only after the modes that take no FILE have returned, so none of them waits for a list on
  // standard input.
  if (filesFromOption->count() != 0) {
    std::optional<std::vector<std::string>> listed = ReadFileList(filesFrom, nulSeparated, error);
    if (!listed) {
      const std::string name = filesFrom == "-" ? std::string("the list on standard input") : filesFrom;
      return {std::nullopt, UsageError(err, "--files-from " + name + ": " + error)};
    }
    // An empty list is accepted beside FILE arguments. Alone it gets a message of its own, which
    // tells a search that found nothing from a forgotten FILE.
    if (listed->empty() && request.files.empty()) {
      return {std::nullopt, UsageError(err, "--files-from " + filesFrom + ": the list names no file")};
    }
    // The listed paths go behind the arguments, so the FILEs typed on the command line come first.
    request.files.insert(request.files.end(), listed->begin(), listed->end());
  }
  if (request.files.empty()) {
    return {std::nullopt, UsageError(err, "no FILE given")};
  }
  // Checked once here, so an unusable folder stops the run before the first file. An empty problem
  // text means the folder can be used.
  if (outputDirOption->count() != 0) {
    const std::string problem = OutputFolderProblem(outputDir);
    if (!problem.empty()) {
      return {std::nullopt, UsageError(err, "--output-dir " + outputDir + ": " + problem)};
    }
    request.outputDir = outputDir;
  }
  // Placed after the file list and --output-dir, which averages use as well, and before the checks
  // that concern conversions alone.
  if (averageOption->count() != 0) {
    AverageRequest average;
    const std::optional<TriggerSource> trigger = ParseTrigger(averageText, error);
    if (!trigger) {
      return {std::nullopt, UsageError(err, "--average: " + error)};
    }
    average.trigger = *trigger;
    // Without --window the default window of AverageRequest stays.
    if (app.count("--window") != 0) {
      const std::optional<AverageWindow> window = ParseAverageWindow(windowText, error);
      if (!window) {
        return {std::nullopt, UsageError(err, "--window: " + error)};
      }
      average.window = *window;
    }
    if (app.count("--output") != 0 || request.skipExisting) {
      return {std::nullopt, UsageError(err, "--average converts nothing; it takes neither -o/--output nor --skip-existing")};
    }
    request.average = average;
    return {std::move(request), kExitSuccess};
  }
  // Looks at the finished profile, not at the --no-record flag, so that it judges the setting the
  // run will use.
  if (request.skipExisting && !request.profile.records) {
    return {std::nullopt,
            UsageError(err, "--skip-existing needs the records beside the outputs; it can't go with --no-record")};
  }
  if (app.count("--output") != 0) {
    // Counts arguments and listed paths together: one FILE plus a list of one path makes two and
    // is refused, while a list of one path alone is accepted.
    if (request.files.size() != 1) {
      return {std::nullopt, UsageError(err, "-o/--output takes exactly one FILE")};
    }
    request.output = output;
  }
  return {std::move(request), kExitSuccess};
}

}  // namespace zentrel::cli
