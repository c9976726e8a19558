/*
 * Keeps one failure record per thread, so a failure noted on one thread is not seen from another,
 * and builds message text from such a record, with separators only between parts that are present.
 */
#include "platform/paradox/status.h"

#include <cstring>
#include <utility>

namespace paradox {
namespace {

thread_local Problem last;

}  // namespace

void noteProblem(Problem problem) { last = std::move(problem); }

// The reference shows whatever is noted later on this thread; copy the record to keep it.
const Problem& lastProblem() { return last; }

void forgetProblem() { last = Problem{}; }

std::string describeProblem(const Problem& problem) {
  std::string text = problem.file;
  if (problem.block >= 0) {
    if (!text.empty()) text += ", ";
    text += "block " + std::to_string(problem.block);
  }
  if (!problem.what.empty()) {
    if (!text.empty()) text += ": ";
    text += problem.what;
  }
  if (problem.error != 0) {
    text += text.empty() ? "" : " ";
    text += "(" + std::string(std::strerror(problem.error)) + ")";
  }
  return text;
}

}  // namespace paradox
