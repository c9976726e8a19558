// Journeys of the screen toolkit alone, through the toolkit demo in a terminal.
#include <gtest/gtest.h>

#include "vterm_session.h"

namespace {

TEST(ToolkitJourney, Smoke) {
  e2e::VtermSession s({.program = TOOLKIT_DEMO, .args = {"entry"}});
  ASSERT_TRUE(s.WaitForText(4, 5, "DISC INFORMATION")) << s.Dump();
  s.Key(e2e::Key::kEscape);
  ASSERT_TRUE(s.WaitForExit()) << s.Dump();
  std::cerr << s.Dump();
}

}  // namespace
