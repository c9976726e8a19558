#include "platform/net/curl_library.h"

#include <dlfcn.h>

namespace net {

namespace {

// The least libcurl the transfers' options need, as the build checks it.
constexpr unsigned kMinimumVersion = TUNEBOX_CURL_MINIMUM_NUMBER;
constexpr const char* kTooOldOrMissing =
    "libcurl " TUNEBOX_CURL_MINIMUM_TEXT " or later is needed to go on line";

// What was opened, for the process's life: the transfers run on one thread, the caller's.
struct Loaded {
  std::string soname = kCurlSoname;
  bool tried = false;
  bool usable = false;
  CurlFunctions functions{};
};

Loaded& loaded() {
  static Loaded once;
  return once;
}

template <typename Function>
bool take(void* library, const char* name, Function* function) {
  *function = reinterpret_cast<Function>(::dlsym(library, name));
  return *function != nullptr;
}

bool takeAll(void* library, CurlFunctions* f) {
  return take(library, "curl_global_init", &f->globalInit) &&
         take(library, "curl_version_info", &f->versionInfo) &&
         take(library, "curl_easy_strerror", &f->easyStrerror) &&
         take(library, "curl_easy_init", &f->easyInit) &&
         take(library, "curl_easy_setopt", &f->easySetopt) &&
         take(library, "curl_easy_getinfo", &f->easyGetinfo) &&
         take(library, "curl_easy_cleanup", &f->easyCleanup) &&
         take(library, "curl_multi_init", &f->multiInit) &&
         take(library, "curl_multi_setopt", &f->multiSetopt) &&
         take(library, "curl_multi_add_handle", &f->multiAddHandle) &&
         take(library, "curl_multi_remove_handle", &f->multiRemoveHandle) &&
         take(library, "curl_multi_socket_action", &f->multiSocketAction) &&
         take(library, "curl_multi_info_read", &f->multiInfoRead) &&
         take(library, "curl_multi_cleanup", &f->multiCleanup);
}

bool recentEnough(const CurlFunctions& f) {
  const curl_version_info_data* info = f.versionInfo(CURLVERSION_NOW);
  return info != nullptr && info->version_num >= kMinimumVersion;
}

// Opens the library and takes what the transfers need. The library stays open even when
// it turns out unfit: its constructors have run, and unloading it would gain little.
bool load(const std::string& soname, CurlFunctions* functions) {
  void* library = ::dlopen(soname.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) return false;
  CurlFunctions f{};
  if (!takeAll(library, &f) || !recentEnough(f)) return false;
  // Failing here leaves each transfer to fail in its turn, as it did when linked.
  f.globalInit(CURL_GLOBAL_DEFAULT);
  *functions = f;
  return true;
}

}  // namespace

const CurlFunctions* curlFunctions(std::string* problem) {
  Loaded& l = loaded();
  if (!l.tried) {
    l.tried = true;
    l.usable = load(l.soname, &l.functions);
  }
  if (l.usable) return &l.functions;
  if (problem != nullptr) *problem = kTooOldOrMissing;
  return nullptr;
}

void useCurlLibrary(const std::string& soname) {
  Loaded& l = loaded();
  l = Loaded{};
  l.soname = soname;
}

}  // namespace net
