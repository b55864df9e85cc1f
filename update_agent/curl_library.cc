/*
 * Loads libcurl at run time with dlopen, looks up the easy-interface functions into a CurlLibrary,
 * and runs curl_global_init once before handing it out. load_curl_library keeps the outcome,
 * success or error, for the whole process; curl_library_loaded only asks whether the library is
 * already mapped, without loading it.
 */
#include "update_agent/curl_library.h"

#include <dlfcn.h>

#include <string>

namespace velmarune {
namespace {

constexpr const char* kLibraryName = "libcurl.so.4";

template <typename Function>
Status resolve(void* library, const char* name, Function& function) {
  void* symbol = ::dlsym(library, name);
  if (symbol == nullptr) return Error(std::string("libcurl lacks ") + name);
  function = reinterpret_cast<Function>(symbol);
  return success();
}

Result<CurlLibrary> open_library() {
  // Never closed: the process keeps libcurl until it ends.
  void* library = ::dlopen(kLibraryName, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* reason = ::dlerror();
    return Error(reason != nullptr ? reason : std::string("cannot load ") + kLibraryName);
  }
  CurlLibrary curl{};
  CURLcode (*global_init)(long) = nullptr;
  // The initializer list is built before the loop starts, so every lookup runs; the loop then
  // returns the first failure in listed order.
  for (Status resolved : {resolve(library, "curl_global_init", global_init),
                          resolve(library, "curl_easy_init", curl.easy_init),
                          resolve(library, "curl_easy_setopt", curl.easy_setopt),
                          resolve(library, "curl_easy_perform", curl.easy_perform),
                          resolve(library, "curl_easy_getinfo", curl.easy_getinfo),
                          resolve(library, "curl_easy_cleanup", curl.easy_cleanup),
                          resolve(library, "curl_easy_strerror", curl.easy_strerror)}) {
    if (!resolved) return resolved.error();
  }
  // Initialisation runs only after every symbol has resolved.
  if (const CURLcode initialised = global_init(CURL_GLOBAL_DEFAULT); initialised != CURLE_OK) {
    return Error(curl.easy_strerror(initialised));
  }
  return curl;
}

}  // namespace

const Result<CurlLibrary>& load_curl_library() {
  // A function-local static is initialised once even when several threads ask at the same time,
  // which also keeps curl_global_init to a single call.
  static const Result<CurlLibrary> library = open_library();
  return library;
}

// RTLD_NOLOAD returns a handle only for a library already in the process, whoever loaded it.
bool curl_library_loaded() { return ::dlopen(kLibraryName, RTLD_NOW | RTLD_NOLOAD) != nullptr; }

}  // namespace velmarune
