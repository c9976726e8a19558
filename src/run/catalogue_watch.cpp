#include "run/catalogue_watch.h"

#include <poll.h>

#include <string>
#include <vector>

#include "catalogue/table_store.h"
#include "platform/host/folder_watch.h"
#include "screens/toolkit/wait.h"

namespace {

// The folder's changes, heard in every wait of the toolkit.
class CatalogueWatch final : public toolkit::WaitWatch {
 public:
  bool start(const std::vector<std::string>& files) { return folder_.start(".", files); }
  void addDescriptors(std::vector<pollfd>* fds) const override {
    fds->push_back(pollfd{folder_.descriptor(), POLLIN, 0});
  }
  int waitLimitMs() const override { return -1; }
  void wake(const std::vector<pollfd>& fds) override {
    for (const pollfd& fd : fds) {
      if (fd.fd == folder_.descriptor() && fd.revents != 0) serve();
    }
  }
  // Reads what changed, without waiting; the store compares its files when one of the
  // tables' was among it.
  void serve() {
    if (folder_.drain()) checkTableFiles();
  }

 private:
  host::FolderWatch folder_;
};

CatalogueWatch catalogueWatch;
bool watching = false;

}  // namespace

void watchCatalogue(const char* const names[], int count) {
  std::vector<std::string> files;
  for (int i = 0; i < count; ++i) {
    for (const char* ending : {".DB", ".PX", ".JNL"}) files.push_back(std::string(names[i]) + ending);
  }
  if (!catalogueWatch.start(files)) return;
  toolkit::addWaitWatch(&catalogueWatch);
  watching = true;
}

void serveCatalogueWatch() {
  if (watching) catalogueWatch.serve();
}

void stopWatchingCatalogue() {
  if (watching) toolkit::removeWaitWatch(&catalogueWatch);
  watching = false;
}
