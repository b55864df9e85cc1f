// libcurl, opened with dlopen the first time the update agent needs the network, with the few
// functions the agent calls resolved into one typed table. A command that never downloads never
// pays for loading libcurl and its TLS stack. Safe from any thread; loading happens once.
#pragma once

#include <curl/curl.h>

#include "common/result.h"

namespace velmarune {

struct CurlLibrary {
  CURL* (*easy_init)();
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  void (*easy_cleanup)(CURL*);
  const char* (*easy_strerror)(CURLcode);
};

// The loaded library, or why it could not be loaded (the same answer on every call).
const Result<CurlLibrary>& load_curl_library();

// Whether libcurl has been loaded into this process (by this unit or by anyone else).
bool curl_library_loaded();

}  // namespace velmarune
