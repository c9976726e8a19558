// A stand-in for a libcurl older than the transfers need: it has every function they take,
// and says it is 7.84.0. Only its version is ever asked; the rest must not be called.
// Defined here, not called: without the checking macros the definitions read as declared.
#define CURL_DISABLE_TYPECHECK
#include <curl/curl.h>

#include <cstdlib>

namespace {

[[noreturn]] void notToBeCalled() { std::abort(); }

}  // namespace

extern "C" {

curl_version_info_data* curl_version_info(CURLversion) {
  static curl_version_info_data info{};
  info.age = CURLVERSION_FIRST;
  info.version = "7.84.0";
  info.version_num = 0x075400;
  return &info;
}

CURLcode curl_global_init(long) { notToBeCalled(); }
const char* curl_easy_strerror(CURLcode) { notToBeCalled(); }
CURL* curl_easy_init() { notToBeCalled(); }
CURLcode curl_easy_setopt(CURL*, CURLoption, ...) { notToBeCalled(); }
CURLcode curl_easy_getinfo(CURL*, CURLINFO, ...) { notToBeCalled(); }
void curl_easy_cleanup(CURL*) { notToBeCalled(); }
CURLM* curl_multi_init() { notToBeCalled(); }
CURLMcode curl_multi_setopt(CURLM*, CURLMoption, ...) { notToBeCalled(); }
CURLMcode curl_multi_add_handle(CURLM*, CURL*) { notToBeCalled(); }
CURLMcode curl_multi_remove_handle(CURLM*, CURL*) { notToBeCalled(); }
CURLMcode curl_multi_socket_action(CURLM*, curl_socket_t, int, int*) { notToBeCalled(); }
CURLMsg* curl_multi_info_read(CURLM*, int*) { notToBeCalled(); }
CURLMcode curl_multi_cleanup(CURLM*) { notToBeCalled(); }

}  // extern "C"
