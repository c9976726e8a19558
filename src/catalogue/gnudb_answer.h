// gnudb's answers in the CDDB protocol (level 6, UTF-8) as its HTTP gateway gives them,
// read as hostile text, and the commands that ask them.
//
//   cddb query  200 <category> <disc id> <artist / title>           one exact match
//               210 or 211 ... then "<category> <disc id> <dtitle>"  lines up to "."
//               202 ...                                              no match
//   cddb read   210 <category> <disc id> ... then the xmcd entry     up to "."
//
// A category must be one of freedb's eleven and a disc ID eight hexadecimal digits, for
// both name a file of the local cache.
#ifndef TUNEBOX_CATALOGUE_GNUDB_ANSWER_H_
#define TUNEBOX_CATALOGUE_GNUDB_ANSWER_H_

#include <string>
#include <string_view>
#include <vector>

#include "cdrom/cddb_id.h"

struct GnudbMatch {
  std::string category;  // "rock"
  std::string discId;    // "7f09350a", lowercase
};

struct GnudbQuery {
  std::vector<GnudbMatch> matches;  // empty: no match, or `problem`
  std::string problem;              // "" for an answer that was understood
};

// The query's "cmd" value (blanks as '+'): "cddb+query+7f09350a+10+150+...+2359".
std::string gnudbQueryCommand(const CddbToc& toc, const std::string& freedbId);
// "cddb+read+rock+7f09350a".
std::string gnudbReadCommand(const GnudbMatch& match);

GnudbQuery readGnudbQuery(std::string_view answer);
// The entry's xmcd text, line ends as "\n"; false with `problem` set when the answer holds
// none.
bool readGnudbEntry(std::string_view answer, std::string* entry, std::string* problem);

#endif  // TUNEBOX_CATALOGUE_GNUDB_ANSWER_H_
