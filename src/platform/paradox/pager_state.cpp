// The state list at the top of pager.cpp, as checks: what each state promises of the
// pages' flags, the journal's positions and the files' block counts.
#include <cstdio>
#include <cstdlib>

#include "platform/paradox/pager_impl.h"

namespace paradox {

// What one page's flags, and its place in the cache, must agree on.
const char* Pager::Impl::pageProblem(const Page& page) const {
  // The size test comes first so that a stale slot number is never used as an index; comparing
  // addresses then catches a slot that another page has taken since.
  const auto& slots = files[indexOf(page.file)].slotOf;
  if (page.slot >= cache.pages.size() || cache.pages[page.slot].get() != &page)
    return "a block is not in the slot it names";
  // slotOf holds the slot plus one, so block 7 in slot 0 needs slotOf[7] == 1; a 0 there means the
  // block is not cached.
  if (page.number >= slots.size() || slots[page.number] != page.slot + 1)
    return "a block's file does not find it in its slot";
  if (page.fresh && (!page.dirty || page.held)) return "a fresh block is not changed or is held";
  // A fresh block is exempt because no frame or file has an earlier image of it to keep.
  if (page.dirty && !page.fresh && !page.base) return "a changed block keeps no committed image";
  if (page.cut && (!page.held || !journalState.cutSinceCommit))
    return "a cut block is not held since a truncate";
  if (state == State::Reader && (page.held || page.spilled))
    return "a reader holds or spilled a block";
  if (state == State::Idle && page.dirty) return "Idle with a changed block";
  return nullptr;
}

// What the pages together add up to.
const char* Pager::Impl::pagesProblem() const {
  // Both totals are counted anew from the flags and compared with the running ones, so a flag set
  // without changeFlags shows up: marking a 4096-byte page held directly leaves heldBytes 4096
  // short.
  std::size_t evictablePages = 0;
  std::size_t held = 0;
  for (const auto& slot : cache.pages) {
    if (!slot) continue;
    if (const char* problem = pageProblem(*slot)) return problem;
    if (evictableNow(*slot)) ++evictablePages;
    if (slot->held) held += slot->size;
  }
  if (evictablePages != cache.evictable) return "the count of blocks the clock may take is off";
  if (held != cache.heldBytes) return "the bytes of held blocks do not add up";
  return nullptr;
}

const char* Pager::Impl::stateProblem() const {
  // Failed returns before the other checks, so after a failure nothing is asked of the journal's
  // positions or the block counts.
  if (state == State::Failed) return failure == Status::Ok ? "Failed without a failure" : nullptr;
  // The order kept is kFramesStart <= committedEnd <= writeAt; the last two differ while spilled
  // frames await their commit.
  if (journalState.committedEnd < journal::kFramesStart ||
      journalState.writeAt < journalState.committedEnd)
    return "the journal's write position is before its committed end";
  switch (state) {
    case State::Reader:
      if (access != Access::ReadOnly) return "a reader opened for writing";
      if (journalState.spilledAny || journalState.spilledToJournal) return "a reader spilled";
      break;
    case State::Idle:
      if (!journalState.changedKeys.empty()) return "Idle with changes since the last commit";
      if (journalState.spilledAny || journalState.spilledToJournal)
        return "Idle with a spill since the last commit";
      if (journalState.writeAt != journalState.committedEnd)
        return "Idle with frames after the last committed one";
      for (const PagerFileState& f : files) {
        if (f.blocks != f.committedBlocks) return "Idle with a file's block count changed";
      }
      break;
    case State::Changed:
      // Only frames in the journal are refused here: spilledAny may be set in Changed, by blocks
      // written in place.
      if (journalState.spilledToJournal) return "Changed with frames spilled to the journal";
      break;
    case State::Spilled:
      if (!journalState.spilledAny) return "Spilled without a spill";
      break;
    case State::Failed:
      break;
  }
  return nullptr;
}

const char* Pager::Impl::problem(Check check) const {
  const char* found = stateProblem();
  // Pages are walked only on request and once the state itself holds, so a state problem is the
  // one named first.
  if (found == nullptr && check == Check::StateAndPages && state != State::Failed)
    found = pagesProblem();
  return found;
}

void Pager::Impl::checkState(Check check, const char* where) const {
  if constexpr (kCheckState) {
    if (const char* found = problem(check)) {
      // PagerStateTest matches this text, with the step's name in brackets.
      std::fprintf(stderr, "paradox pager: %s (%s)\n", found, where);
      // StateCheck calls this from its destructor too, which can neither return a Status nor let
      // an exception out.
      std::abort();
    }
  }
}

}  // namespace paradox
