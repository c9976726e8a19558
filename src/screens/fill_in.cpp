/*
 * Looks a disc up and hands the texts found to fillFromDiscTexts. fillInNewDisc first reads what
 * identifies the disc, then puts it to each source in turn through ask, which runs a source that
 * has not finished at once inside the toolkit's wait. The search ends at the first source with
 * entries, or as soon as the operator gives a look-up up.
 */
#include "screens/fill_in.h"

#include <memory>
#include <string>
#include <vector>

#include "catalogue/cd_text_source.h"
#include "catalogue/disc_lookup.h"
#include "screens/cddb_choice.h"
#include "screens/toolkit/wait.h"
#include "vocabulary/status_sink.h"

namespace {

// A source under way, as the toolkit's wait sees it.
class SourceWait : public toolkit::WaitWatch {
 public:
  explicit SourceWait(DiscTextSource& source) : source_(source) {}
  void addDescriptors(std::vector<pollfd>* fds) const override { source_.addDescriptors(fds); }
  int waitLimitMs() const override { return source_.waitLimitMs(); }
  void wake(const std::vector<pollfd>& fds) override { source_.advance(fds); }
  bool finished() const override { return source_.finished(); }

 private:
  DiscTextSource& source_;
};

// Asks the source, waiting for it when it answers later. False when the operator gave the
// look-up up.
bool ask(DiscTextSource& source, const DiscToLookUp& disc) {
  source.begin(disc);
  // A source that answers within begin shows no note and never enters the wait.
  if (source.finished()) return true;
  showDiscNote(("Asking " + source.name() + "... (Esc: type it yourself)").c_str());
  SourceWait wait(source);
  const bool given = toolkit::waitForWork(wait) == toolkit::WorkWait::kGivenUp;
  withdrawDiscNote();
  if (!given) return true;
  source.giveUp();
  showDiscNote((source.name() + " given up: type the texts yourself").c_str());
  return false;
}

}  // namespace

void fillInNewDisc(std::int16_t drive) {
  DiscToLookUp disc;
  CddbToc audioSession;
  if (cd_cddb_toc(drive, &disc.toc) != 0 || cd_audio_session_toc(drive, &audioSession) != 0 ||
      !discIdsOf(disc.toc, audioSession, &disc.ids))
    return;
  // The disc's own CD-Text comes before every source the settings name.
  std::vector<std::unique_ptr<DiscTextSource>> sources;
  sources.push_back(makeCdTextSource(drive));
  // Ownership moves into the one list, so each source lives until the function returns.
  for (auto& source : chosenSources()) sources.push_back(std::move(source));
  for (const auto& source : sources) {
    // Giving up ends the whole search: the sources after this one are not asked.
    if (!ask(*source, disc)) return;
    const SourceFinding finding = source->finding();
    // A problem alone does not rule the source out: entries that came with it are still used.
    if (!finding.problem.empty()) showDiscNote(finding.problem.c_str());
    if (finding.entries.empty()) continue;
    const int chosen = finding.entries.size() == 1
                           ? 0
                           : pickDiscTexts(finding.entries, source->listHeader());
    // A negative choice fills nothing, and the return below still ends the search.
    if (chosen >= 0) fillFromDiscTexts(finding.entries[static_cast<std::size_t>(chosen)]);
    return;
  }
}
