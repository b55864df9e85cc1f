# Third-party libraries, all from Debian packages (scripts/setup.sh installs them).

find_package(Threads REQUIRED)

# libsodium is linked statically: it costs almost nothing at start-up that way.
find_path(SODIUM_INCLUDE_DIR sodium.h REQUIRED)
find_library(SODIUM_STATIC_LIBRARY NAMES libsodium.a REQUIRED)
add_library(velmarune_sodium INTERFACE)
target_include_directories(velmarune_sodium SYSTEM INTERFACE ${SODIUM_INCLUDE_DIR})
target_link_libraries(velmarune_sodium INTERFACE ${SODIUM_STATIC_LIBRARY})

find_package(nlohmann_json 3 REQUIRED)

find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(velmarune_asio INTERFACE)
target_include_directories(velmarune_asio SYSTEM INTERFACE ${ASIO_INCLUDE_DIR})
target_compile_definitions(velmarune_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(velmarune_asio INTERFACE Threads::Threads)

# libcurl is opened at run time with dlopen; the build needs only its header.
find_path(CURL_INCLUDE_DIR curl/curl.h REQUIRED)

# The in-process HTTP(S) server of the update agent's tests.
if(VELMARUNE_BUILD_TESTS)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
endif()
