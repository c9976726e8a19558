// The program's settings: which drive to read, where to print and on which paper, where new
// discs are looked up (the CDDB cache, MusicBrainz, gnudb). TUNEBOX has no configuration file; the settings are
// environment variables, read here once at the start and handed down to the layers that use
// them (which read no environment themselves).
#ifndef TUNEBOX_RUN_SETTINGS_H_
#define TUNEBOX_RUN_SETTINGS_H_

#include <cstdio>
#include <string>

#include "catalogue/disc_lookup.h"
#include "platform/host/paper.h"
#include "platform/mscdex/mscdex.h"

inline constexpr const char* kCdromVariable = "TUNEBOX_CDROM";
inline constexpr const char* kPrinterVariable = "TUNEBOX_PRINTER";
inline constexpr const char* kPaperVariable = "TUNEBOX_PAPER";
inline constexpr const char* kCddbVariable = "TUNEBOX_CDDB";
inline constexpr const char* kCddbOff = "off";
inline constexpr const char* kLookupVariable = "TUNEBOX_LOOKUP";
inline constexpr const char* kMusicBrainzUrlVariable = "TUNEBOX_MUSICBRAINZ_URL";
inline constexpr const char* kGnudbUrlVariable = "TUNEBOX_GNUDB_URL";
inline constexpr const char* kDefaultMusicBrainzUrl = "https://musicbrainz.org";
inline constexpr const char* kDefaultGnudbUrl = "https://gnudb.gnudb.org/~cddb/cddb.cgi";

struct Settings {
  const char* cdrom = nullptr;    // the drive or disc list; null when not set
  const char* printer = nullptr;  // the printer choice; null when not set
  const char* paper = nullptr;    // "a4" or "letter" for a PDF printout; null when not set
  // The locale whose paper a PDF printout takes where `paper` does not say: the first set of
  // LC_ALL, LC_PAPER and LANG, as the C library chooses the paper; null when none is set.
  const char* paperLocale = nullptr;
  const char* cddb = nullptr;  // the CDDB cache folder, or "off"; null when not set
  const char* home = nullptr;  // HOME, where ~/.cddb is; null when not set
  const char* lookup = nullptr;          // the sources of a new disc's texts; null when not set
  const char* musicBrainzUrl = nullptr;  // null when not set
  const char* gnudbUrl = nullptr;        // null when not set
};

// The settings as the environment gives them now.
Settings readSettings();

// The paper of a PDF printout: TUNEBOX_PAPER's, else the locale's, else A4. A value of
// TUNEBOX_PAPER that is neither "a4" nor "letter" (in any case) is told on `errors` and
// left aside.
host::Paper pdfPaperOf(const Settings& settings, std::FILE* errors);

// The CDDB cache folder to look new discs up in, "" for none: TUNEBOX_CDDB's folder, none
// when it is "off", and when it is not set (or empty) ~/.cddb if that folder exists.
std::string cddbCacheFolder(const Settings& settings);

// The folder entries read from gnudb are kept in: TUNEBOX_CDDB's folder, else ~/.cddb (made
// for the first entry); "" for none, when TUNEBOX_CDDB is "off" or there is no HOME.
std::string cddbKeepFolder(const Settings& settings);

// The look-up of new discs: the sources TUNEBOX_LOOKUP names in its order (a comma list of
// cache, musicbrainz and gnudb, in any case; unset or empty: the cache alone; "off": none),
// a name it does not know told on `errors` and left out; the servers, their defaults where
// not set; what the program tells the servers it is.
LookupSettings lookupSettingsOf(const Settings& settings, std::FILE* errors);

// "tunebox/1.0.0 ( contact )", or "tunebox/1.0.0" without a contact.
std::string userAgentOf(const std::string& version, const std::string& contact);

// What the status line says of the drive setting when the scan starts (the text after
// "TUNEBOX: "): why it gave no drive ("The disc list /x/cd.iso is not text (it holds NUL
// bytes)"), or that its disc list holds no disc; "" when there is nothing to tell. Code page
// 437, at most `room` characters: a long path loses its first folders ("...") before
// anything is cut.
std::string driveNoteOf(const mscdex::StartNotes& notes, const Settings& settings,
                        std::size_t room);

// A path for the screen: printable, in code page 437 (a character without a form there is
// shown as '?').
std::string pathForTheScreen(const std::string& path);

// `path` in at most `room` characters: whole, else without its first folders
// (".../music/discs.txt"), else its last name cut short ("verylongna...").
std::string fittedPath(const std::string& path, std::size_t room);

#endif  // TUNEBOX_RUN_SETTINGS_H_
