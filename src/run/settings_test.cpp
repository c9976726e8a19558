#include "run/settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Sets (or, with null, unsets) a variable for the life of the object.
class Variable {
 public:
  Variable(const char* name, const char* value) : name_(name) {
    const char* before = std::getenv(name);
    hadValue_ = before != nullptr;
    if (hadValue_) saved_ = before;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~Variable() {
    if (hadValue_) {
      ::setenv(name_, saved_.c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

 private:
  const char* name_;
  bool hadValue_ = false;
  std::string saved_;
};

TEST(Settings, DriveAndPrinterComeFromTheirVariables) {
  Variable cdrom(kCdromVariable, "/tmp/discs.txt");
  Variable printer(kPrinterVariable, "|lp -o raw");
  const Settings settings = readSettings();
  ASSERT_NE(settings.cdrom, nullptr);
  EXPECT_STREQ(settings.cdrom, "/tmp/discs.txt");
  ASSERT_NE(settings.printer, nullptr);
  EXPECT_STREQ(settings.printer, "|lp -o raw");
}

TEST(Settings, UnsetVariablesGiveNoSetting) {
  Variable cdrom(kCdromVariable, nullptr);
  Variable printer(kPrinterVariable, nullptr);
  const Settings settings = readSettings();
  EXPECT_EQ(settings.cdrom, nullptr);
  EXPECT_EQ(settings.printer, nullptr);
}

TEST(Settings, PaperComesFromItsVariableAndTheLocaleFromTheFirstOfItsVariablesSet) {
  struct Case {
    const char* all;
    const char* paper;
    const char* lang;
    const char* expected;
  };
  const Case cases[] = {
      {"de_DE.UTF-8", "en_US.UTF-8", "fr_FR.UTF-8", "de_DE.UTF-8"},
      {nullptr, "en_US.UTF-8", "fr_FR.UTF-8", "en_US.UTF-8"},
      {"", "", "fr_FR.UTF-8", "fr_FR.UTF-8"},
      {nullptr, nullptr, nullptr, nullptr},
  };
  Variable tuneboxPaper(kPaperVariable, "Letter");
  for (const Case& c : cases) {
    Variable all("LC_ALL", c.all), paper("LC_PAPER", c.paper), lang("LANG", c.lang);
    const Settings settings = readSettings();
    EXPECT_STREQ(settings.paperLocale, c.expected);
    EXPECT_STREQ(settings.paper, "Letter");
  }
}

// What a PDF printout is printed on, and what is said about it on standard error.
TEST(Settings, PdfPaperIsTheSettingsElseTheLocalesElseA4) {
  struct Case {
    const char* paper;
    const char* locale;
    host::Paper expected;
    const char* told;
  };
  const Case cases[] = {
      {"a4", nullptr, host::Paper::kA4, ""},
      {"letter", nullptr, host::Paper::kLetter, ""},
      {"LETTER", "C", host::Paper::kLetter, ""},
      {"A4", "C", host::Paper::kA4, ""},
      {nullptr, nullptr, host::Paper::kA4, ""},
      {"", "C.UTF-8", host::Paper::kA4, ""},
      {nullptr, "xx_NOWHERE.UTF-8", host::Paper::kA4, ""},
      {"legal", "C", host::Paper::kA4,
       "TUNEBOX_PAPER is legal, which is neither a4 nor letter; a PDF is printed on a4\n"},
      {"\x1b]0;owned\a", "C", host::Paper::kA4,
       "TUNEBOX_PAPER is \\x1B]0;owned\\x07, which is neither a4 nor letter; a PDF is printed "
       "on a4\n"},
  };
  for (const Case& c : cases) {
    Settings settings;
    settings.paper = c.paper;
    settings.paperLocale = c.locale;
    char told[256] = {};
    std::FILE* errors = fmemopen(told, sizeof told - 1, "w");
    ASSERT_NE(errors, nullptr);
    EXPECT_EQ(pdfPaperOf(settings, errors), c.expected) << (c.paper ? c.paper : "null");
    std::fclose(errors);
    EXPECT_STREQ(told, c.told);
  }
}

TEST(Settings, TheCddbCacheIsTheNamedFolderOrTheUsualOneOrNone) {
  const std::string home = testing::TempDir() + "tunebox-settings-home";
  std::filesystem::remove_all(home);
  std::filesystem::create_directories(home);
  struct Case {
    const char* what;
    const char* cddb;
    bool usualFolderExists;
    std::string folder;
  };
  const Case cases[] = {
      {"a named folder", "/srv/freedb", true, "/srv/freedb"},
      {"a named folder that does not exist is still the one", "/nowhere", false, "/nowhere"},
      {"off", "off", true, ""},
      {"unset, with ~/.cddb", nullptr, true, home + "/.cddb"},
      {"unset, without ~/.cddb", nullptr, false, ""},
      {"empty, as unset", "", true, home + "/.cddb"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(home + "/.cddb");
    if (c.usualFolderExists) std::filesystem::create_directory(home + "/.cddb");
    Variable cddb(kCddbVariable, c.cddb);
    Variable homeVariable("HOME", home.c_str());
    EXPECT_EQ(cddbCacheFolder(readSettings()), c.folder) << c.what;
  }
  Variable cddb(kCddbVariable, nullptr);
  Variable noHome("HOME", nullptr);
  EXPECT_EQ(cddbCacheFolder(readSettings()), "") << "no HOME";
  std::filesystem::remove_all(home);
}

// A path that does not fit loses whole folders from its start before anything is cut.
TEST(Settings, TheLookUpTriesTheNamedSourcesInTheirOrder) {
  using S = LookupSource;
  struct Case {
    const char* what;
    const char* lookup;
    std::vector<LookupSource> order;
    bool told;  // a name it does not know is told on standard error
  };
  const Case cases[] = {
      {"unset: the cache alone, nothing on line", nullptr, {S::kCache}, false},
      {"empty, as unset", "", {S::kCache}, false},
      {"off: none", "off", {}, false},
      {"off in capitals, with blanks", " OFF ", {}, false},
      {"the order given", "gnudb,cache,musicbrainz", {S::kGnudb, S::kCache, S::kMusicBrainz},
       false},
      {"blanks, letter case and a name given twice", " MusicBrainz , gnudb,musicbrainz",
       {S::kMusicBrainz, S::kGnudb}, false},
      {"an unknown name is left out and told", "cache,freedb", {S::kCache}, true},
      {"nothing but unknown names: none", "cddb", {}, true},
  };
  for (const Case& c : cases) {
    Variable lookup(kLookupVariable, c.lookup);
    char* told = nullptr;
    std::size_t toldSize = 0;
    std::FILE* errors = open_memstream(&told, &toldSize);
    EXPECT_EQ(lookupSettingsOf(readSettings(), errors).order, c.order) << c.what;
    std::fclose(errors);
    EXPECT_EQ(toldSize != 0, c.told) << c.what << ": " << told;
    std::free(told);
  }
}

TEST(Settings, TheServersAreTheNamedOnesElseTheUsualOnes) {
  {
    Variable musicBrainz(kMusicBrainzUrlVariable, nullptr);
    Variable gnudb(kGnudbUrlVariable, "");
    const LookupSettings lookup = lookupSettingsOf(readSettings(), stderr);
    EXPECT_EQ(lookup.musicBrainzUrl, "https://musicbrainz.org");
    EXPECT_EQ(lookup.gnudbUrl, "https://gnudb.gnudb.org/~cddb/cddb.cgi");
    EXPECT_EQ(lookup.userAgent.rfind("tunebox/" TUNEBOX_VERSION, 0), 0u);
  }
  Variable musicBrainz(kMusicBrainzUrlVariable, "http://127.0.0.1:5000");
  Variable gnudb(kGnudbUrlVariable, "http://mirror.example/cddb.cgi");
  const LookupSettings lookup = lookupSettingsOf(readSettings(), stderr);
  EXPECT_EQ(lookup.musicBrainzUrl, "http://127.0.0.1:5000");
  EXPECT_EQ(lookup.gnudbUrl, "http://mirror.example/cddb.cgi");
  EXPECT_EQ(userAgentOf("1.2", ""), "tunebox/1.2");
  EXPECT_EQ(userAgentOf("1.2", "me@example.org"), "tunebox/1.2 ( me@example.org )");
}

TEST(Settings, GnudbEntriesAreKeptInTheCacheFolderUnlessItIsOff) {
  struct Case {
    const char* what;
    const char* cddb;
    const char* home;
    std::string folder;
  };
  const Case cases[] = {
      {"a named folder", "/srv/freedb", "/home/x", "/srv/freedb"},
      {"unset: ~/.cddb, made when missing", nullptr, "/home/x", "/home/x/.cddb"},
      {"off: nowhere", "off", "/home/x", ""},
      {"unset without HOME: nowhere", nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    Variable cddb(kCddbVariable, c.cddb);
    Variable home("HOME", c.home);
    EXPECT_EQ(cddbKeepFolder(readSettings()), c.folder) << c.what;
    EXPECT_EQ(lookupSettingsOf(readSettings(), stderr).cacheToWrite, c.folder) << c.what;
  }
}

TEST(Settings, ALongPathLosesItsFirstFoldersBeforeItIsCut) {
  const struct {
    const char* path;
    std::size_t room;
    const char* shown;
  } cases[] = {
      {"/home/ann/discs.txt", 19, "/home/ann/discs.txt"},
      {"/home/ann/discs.txt", 18, ".../ann/discs.txt"},
      {"/home/ann/discs.txt", 14, ".../discs.txt"},
      {"/home/ann/discs.txt", 12, "discs.txt"},
      {"/home/ann/discs.txt", 8, "discs..."},
      {"/home/ann/discs.txt", 3, "dis"},
      {"discs-of-the-attic.txt", 10, "discs-o..."},
      {"cd/", 2, "cd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fittedPath(c.path, c.room), c.shown) << c.path << " in " << c.room;
  }
}

// The status line tells why the drive setting gave no drive, or that its disc list holds
// no disc, in the room it has.
TEST(Settings, TheDriveNoteSaysWhyTheSettingGaveNoDrive) {
  const std::string longList =
      "/home/ann/a-rather-long-folder-name/another-long-folder-name/discs.iso";
  const struct {
    const char* what;
    const char* cdrom;
    mscdex::StartNotes notes;
    const char* note;
  } cases[] = {
      {"a refused disc list",
       "/home/ann/discs.iso",
       {false, {"/home/ann/discs.iso", "is not text (it holds NUL bytes)", true}, 0, {}},
       "The disc list /home/ann/discs.iso is not text (it holds NUL bytes)"},
      {"a long path of a refused disc list",
       longList.c_str(),
       {false, {longList, "is larger than 1 MiB (2097152 bytes)", true}, 0, {}},
       "The disc list .../discs.iso is larger than 1 MiB (2097152 bytes)"},
      {"a path that names nothing",
       "/dev/sr7",
       {false, {"/dev/sr7", "does not exist", false}, 0, {}},
       "TUNEBOX_CDROM: /dev/sr7 does not exist"},
      {"a host drive that cannot be opened",
       nullptr,
       {false, {"/dev/sr0", "cannot be opened: Permission denied", false}, 0, {}},
       "/dev/sr0 cannot be opened: Permission denied"},
      {"a disc list without discs",
       "/home/ann/none.txt",
       {true, {}, 0, {}},
       "The disc list holds no readable disc (/home/ann/none.txt)"},
      {"control bytes in the path",
       "/tmp/\x1b[2Jx.txt",
       {false, {"/tmp/\x1b[2Jx.txt", "does not exist", false}, 0, {}},
       "TUNEBOX_CDROM: /tmp/\\x1B[2Jx.txt does not exist"},
      {"a folder of no disc image",
       "/home/ann/rips",
       {false, {"/home/ann/rips", "holds no disc image", false}, 0, {}},
       "TUNEBOX_CDROM: /home/ann/rips holds no disc image"},
      {"one file of the folder passed over",
       "/home/ann/rips",
       {false, {}, 1, {"/home/ann/rips/notes.txt", "is no disc image (not recognised)", false}},
       "Passed over .../rips/notes.txt: is no disc image (not recognised)"},
      {"files of the folder passed over",
       "/home/ann/rips",
       {false, {}, 3, {"/home/ann/rips/a.txt", "is no disc image", false}},
       "Passed over 3 files that are no disc image, the first .../rips/a.txt"},
      {"a drive", "/dev/sr0", {}, ""},
  };
  for (const auto& c : cases) {
    Settings settings;
    settings.cdrom = c.cdrom;
    const std::string note = driveNoteOf(c.notes, settings, 68);
    EXPECT_EQ(note, c.note) << c.what;
    EXPECT_LE(note.size(), 68u) << c.what;
  }
}

}  // namespace
