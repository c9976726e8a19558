// libcurl, opened when the first transfer asks for it rather than linked: a run that never
// goes on line (the CDDB cache alone) maps none of libcurl, its TLS libraries and the rest
// it pulls in, several MiB of the program's memory.
//
// The library is opened by its soname, once for the process, and kept open to its end:
// libcurl and its TLS library set up process-wide state that is not made to be unloaded.
#ifndef TUNEBOX_PLATFORM_NET_CURL_LIBRARY_H_
#define TUNEBOX_PLATFORM_NET_CURL_LIBRARY_H_

#include <curl/curl.h>

#include <string>

namespace net {

// The soname opened unless told otherwise.
inline constexpr const char* kCurlSoname = "libcurl.so.4";

// The functions of libcurl the transfers call, taken from the opened library.
struct CurlFunctions {
  decltype(&curl_global_init) globalInit;
  decltype(&curl_version_info) versionInfo;
  decltype(&curl_easy_strerror) easyStrerror;
  decltype(&curl_easy_init) easyInit;
  decltype(&curl_easy_setopt) easySetopt;
  decltype(&curl_easy_getinfo) easyGetinfo;
  decltype(&curl_easy_cleanup) easyCleanup;
  decltype(&curl_multi_init) multiInit;
  decltype(&curl_multi_setopt) multiSetopt;
  decltype(&curl_multi_add_handle) multiAddHandle;
  decltype(&curl_multi_remove_handle) multiRemoveHandle;
  decltype(&curl_multi_socket_action) multiSocketAction;
  decltype(&curl_multi_info_read) multiInfoRead;
  decltype(&curl_multi_cleanup) multiCleanup;
};

// libcurl's functions, the library opened (and set up) on the first call; null when it
// cannot be opened, lacks one of them or is older than the build asks, and then `problem`
// (if given) says so in a few words: "libcurl 7.85 or later is needed to go on line".
const CurlFunctions* curlFunctions(std::string* problem = nullptr);

// Has the next curlFunctions() open `soname` in place of kCurlSoname (a library already
// opened stays open): for tests of a library that is missing or unfit.
void useCurlLibrary(const std::string& soname);

}  // namespace net

#endif  // TUNEBOX_PLATFORM_NET_CURL_LIBRARY_H_
