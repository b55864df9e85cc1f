# Compiler settings shared by every target of the project (not by third-party code).

set(VELMARUNE_WARNINGS -Wall -Wextra -Wpedantic -Werror)

if(VELMARUNE_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

# Applies the project's warnings and include root to one of its own targets.
function(velmarune_target target)
  target_compile_options(${target} PRIVATE ${VELMARUNE_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# One GoogleTest binary per folder, registered with CTest.
function(velmarune_test name)
  if(NOT VELMARUNE_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmarune_target(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
                       PROPERTIES ENVIRONMENT "VELMARUNE_TESTDATA=${PROJECT_SOURCE_DIR}/../shared/testdata")
endfunction()

# A libFuzzer target; only built by the fuzz preset.
function(velmarune_fuzzer name)
  if(NOT VELMARUNE_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  velmarune_target(${name})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
endfunction()

if(VELMARUNE_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
