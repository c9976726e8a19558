// The toolkit's wait beside the terminal, without one: work waited on through its own
// descriptors and time, and a watch added for good woken by the same waits.
#include "screens/toolkit/wait.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>

namespace {

// Done once its pipe has a byte to read.
class PipeWork : public toolkit::WaitWatch {
 public:
  explicit PipeWork(int fd) : fd_(fd) {}
  void addDescriptors(std::vector<pollfd>* fds) const override {
    fds->push_back(pollfd{fd_, POLLIN, 0});
  }
  int waitLimitMs() const override { return -1; }
  void wake(const std::vector<pollfd>& fds) override {
    for (const pollfd& fd : fds)
      if (fd.fd == fd_ && (fd.revents & POLLIN) != 0) done_ = true;
  }
  bool finished() const override { return done_; }

 private:
  int fd_;
  bool done_ = false;
};

// Wants waking every few milliseconds; done after a number of wakes.
class TickingWork : public toolkit::WaitWatch {
 public:
  explicit TickingWork(int ticks) : left_(ticks) {}
  void addDescriptors(std::vector<pollfd>*) const override {}
  int waitLimitMs() const override { return 5; }
  void wake(const std::vector<pollfd>&) override { --left_, ++wakes_; }
  bool finished() const override { return left_ <= 0; }
  int wakes() const { return wakes_; }

 private:
  int left_;
  int wakes_ = 0;
};

TEST(ToolkitWait, WorkIsWaitedOnThroughItsDescriptorsAndItsTime) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "x", 1), 1);
  PipeWork ready(ends[0]);
  EXPECT_EQ(toolkit::waitForWork(ready), toolkit::WorkWait::kFinished);
  ::close(ends[0]);
  ::close(ends[1]);

  TickingWork ticking(3);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(toolkit::waitForWork(ticking), toolkit::WorkWait::kFinished);
  EXPECT_EQ(ticking.wakes(), 3);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

TEST(ToolkitWait, AWatchAddedForGoodIsWokenByTheWaitsOfWorkToo) {
  TickingWork watch(1000);
  toolkit::addWaitWatch(&watch);
  TickingWork work(2);
  EXPECT_EQ(toolkit::waitForWork(work), toolkit::WorkWait::kFinished);
  EXPECT_EQ(watch.wakes(), 2);
  toolkit::removeWaitWatch(&watch);
  TickingWork alone(1);
  toolkit::waitForWork(alone);
  EXPECT_EQ(watch.wakes(), 2) << "removed, it is no longer woken";
}

}  // namespace
