#include "run/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Everything written to a temporary stream.
std::string contents(std::FILE* stream) {
  std::rewind(stream);
  std::string text;
  for (int c; (c = std::fgetc(stream)) != EOF;) text.push_back(static_cast<char>(c));
  return text;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

Outcome run(std::vector<const char*> argv) {
  argv.insert(argv.begin(), "tunebox");
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  const int status = handleCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  Outcome outcome{status, contents(out), contents(err)};
  std::fclose(out);
  std::fclose(err);
  return outcome;
}

TEST(CommandLine, NoArgumentsRunsTheProgram) {
  const Outcome o = run({});
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "");
}

TEST(CommandLine, HelpAndVersionPrintAndEndWithZero) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: tunebox", 0), 0u);
  EXPECT_NE(help.out.find("TUNEBOX_CDROM"), std::string::npos);
  EXPECT_NE(help.out.find("TUNEBOX_PRINTER"), std::string::npos);
  EXPECT_NE(help.out.find("TUNEBOX_CDDB"), std::string::npos);
  EXPECT_NE(help.out.find("TUNEBOX_LOOKUP"), std::string::npos);
  EXPECT_NE(help.out.find("nothing goes on line"), std::string::npos);
  EXPECT_NE(help.out.find("two discs now and then share one"), std::string::npos);
  EXPECT_EQ(help.err, "");

  const Outcome version = run({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "tunebox " TUNEBOX_VERSION "\n");  // the project's, as configured
  EXPECT_EQ(version.err, "");
}

TEST(CommandLine, HelpTellsHowToPrintAPdfAndOnWhichPaper) {
  const Outcome help = run({"--help"});
  for (const char* told : {"catalogue.pdf", "lp catalogue.pdf", "pdf:PATH", "pdf:|command",
                           "TUNEBOX_PAPER (a4 or letter)", "LC_PAPER"}) {
    EXPECT_NE(help.out.find(told), std::string::npos) << told;
  }
}

TEST(CommandLine, HelpTellsTheDiscListsFormat) {
  const Outcome help = run({"--help"});
  EXPECT_NE(help.out.find("TUNEBOX_CDROM chooses the CD-ROM drive"), std::string::npos);
  EXPECT_NE(help.out.find("first last lead-out start1 ... startN"), std::string::npos);
  EXPECT_EQ(help.out.back(), '\n');
}

// The lines of `text` wider than 79 columns, each with its width: on an 80-column terminal
// a line of 80 wraps on some terminals, and a longer one on all.
std::vector<std::string> linesWiderThan79(const std::string& text) {
  std::vector<std::string> wide;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    std::size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;  // one a character
    if (columns > 79) wide.push_back(std::to_string(columns) + ": " + line);
    start = end + 1;
  }
  return wide;
}

TEST(CommandLine, EveryLineOfTheHelpFitsIn79Columns) {
  const Outcome help = run({"--help"});
  const Outcome wrong = run({"--frobnicate"});
  const struct {
    const char* what;
    std::string text;
  } texts[] = {{"--help", help.out},
               {"the usage after a wrong argument", wrong.err},
               {"the help without a drive", noDriveHelp()}};
  for (const auto& t : texts) {
    EXPECT_FALSE(t.text.empty()) << t.what;
    EXPECT_EQ(linesWiderThan79(t.text), std::vector<std::string>{}) << t.what;
  }
}

TEST(CommandLine, NoDriveHelpTellsHowToNameADriveOrADiscList) {
  const std::string help = noDriveHelp();
  EXPECT_NE(std::string::npos, help.find("TUNEBOX_CDROM=/dev/sr1"));
  EXPECT_NE(std::string::npos, help.find("disc list"));
  EXPECT_EQ('\n', help.back());
}

TEST(CommandLine, HelpAndTheNoDriveHintNameTheInstalledSampleDiscList) {
  const std::string installed = TUNEBOX_SAMPLE_DISCS;
  EXPECT_TRUE(installed.ends_with("/doc/tunebox/examples/sample-discs.txt")) << installed;
  EXPECT_NE(run({"--help"}).out.find(installed), std::string::npos);
  EXPECT_NE(std::string(noDriveHelp()).find(installed), std::string::npos);
}

TEST(CommandLine, HelpOrVersionAnywhereIsWhatIsAskedTheFirstOfThemWins) {
  const struct {
    std::vector<const char*> argv;
    const char* starts;
  } cases[] = {
      {{"--help", "--version"}, "Usage: tunebox"},
      {{"--version", "--help"}, "tunebox " TUNEBOX_VERSION},
      {{"--version", "x"}, "tunebox " TUNEBOX_VERSION},
      {{"DISC", "--help"}, "Usage: tunebox"},
      {{"-x", "--version", "--help"}, "tunebox " TUNEBOX_VERSION},
      {{"-h"}, "Usage: tunebox"},
      {{"-V"}, "tunebox " TUNEBOX_VERSION},
      {{"x", "-V", "-h"}, "tunebox " TUNEBOX_VERSION},
      {{"-h", "--version"}, "Usage: tunebox"},
  };
  for (const auto& c : cases) {
    const Outcome o = run(c.argv);
    EXPECT_EQ(o.status, 0) << c.argv[0];
    EXPECT_EQ(o.out.rfind(c.starts, 0), 0u) << c.argv[0];
    EXPECT_EQ(o.err, "") << c.argv[0];
  }
}

TEST(CommandLine, TextThatCannotBeWrittenIsAFailure) {
  for (const char* asked : {"--help", "--version"}) {
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::FILE* err = std::tmpfile();
    const char* argv[] = {"tunebox", asked};
    EXPECT_EQ(handleCommandLine(2, argv, full, err), 1) << asked;
    EXPECT_EQ(contents(err), "tunebox: cannot write the text: No space left on device\n");
    std::fclose(full);
    std::fclose(err);
  }
}

TEST(CommandLine, AnUnexpectedArgumentIsQuotedPrintable) {
  const Outcome o = run({"\x1b]0;owned\a"});
  EXPECT_EQ(o.status, 2);
  EXPECT_EQ(o.err.rfind("tunebox: unexpected argument '\\x1B]0;owned\\x07'\n", 0), 0u) << o.err;
}

TEST(CommandLine, HelpNamesTheDeviceNotDosDriveLetters) {
  const Outcome help = run({"--help"});
  EXPECT_EQ(help.out.find("D:"), std::string::npos);
  EXPECT_NE(help.out.find("the host's first CD-ROM drive: /dev/sr0"), std::string::npos);
}

TEST(CommandLine, AnythingElseIsAUsageErrorOnStandardError) {
  const std::vector<std::vector<const char*>> cases = {
      {"-H"}, {"-v"}, {"-hV"}, {"--helpme"}, {"DISC"}, {""}, {"x", "y"}};
  for (const auto& argv : cases) {
    const Outcome o = run(argv);
    EXPECT_EQ(o.status, 2) << argv[0];
    EXPECT_EQ(o.out, "") << argv[0];
    EXPECT_NE(o.err.find("Usage: tunebox"), std::string::npos) << argv[0];
    EXPECT_NE(o.err.find(std::string("'") + argv[0] + "'"), std::string::npos) << argv[0];
  }
}

}  // namespace
