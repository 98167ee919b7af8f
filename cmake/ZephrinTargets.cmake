# Helpers that give every module, program and test suite the same flags and resource bundles.

set(ZEPHRIN_INSTALL_RESOURCE_DIR "${CMAKE_INSTALL_FULL_DATADIR}/ZephrinDodIzozud")

# The clang test build parses the heavy third-party headers once per target instead of once per
# file; g++ builds without them, so that a file that leaves out an include still fails there.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  set(zephrin_precompile_default ON)
else()
  set(zephrin_precompile_default OFF)
endif()
option(ZEPHRIN_PRECOMPILE_HEADERS "Precompile the standard and third-party headers of each target" ${zephrin_precompile_default})
option(ZEPHRIN_FAIL_SKIPPED_TESTS "A test suite in which a test skipped itself fails (CI)" OFF)

function(zephrin_apply_flags target)
  # Remembered for zephrin_precompile_headers, which runs once every target is known.
  set_property(GLOBAL APPEND PROPERTY ZEPHRIN_TARGETS ${target})
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    # GCC 12 reports impossible overlaps inside std::string concatenation at -O2 and above.
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # The lock rules of Support/Mutex.hpp are checked wherever clang builds.
    target_compile_options(${target} PRIVATE -Wthread-safety)
  endif()
  if(ZEPHRIN_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  if(ZEPHRIN_SANITIZE)
    target_compile_options(${target} PRIVATE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
  endif()
endfunction()

# zephrin_add_module(<name> [EXCLUDE <regex>...] [LIBS <libs>...])
# A static library of every .cpp below the calling folder, except main.cpp files.
function(zephrin_add_module name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  foreach(pattern IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${pattern}")
  endforeach()
  if(NOT sources)
    # A module whose sources have not been written yet: its headers and links only.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}/Sources")
    target_link_libraries(${name} INTERFACE ${ARG_LIBS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}/Sources")
  target_compile_definitions(${name} PRIVATE
    ZEPHRIN_INSTALL_RESOURCE_DIR="${ZEPHRIN_INSTALL_RESOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  zephrin_apply_flags(${name})
endfunction()

# zephrin_bundle_resources(<target> <bundle name> <resource dir>)
# Copies a module's resources into <bundle name> beside the target's executable, and installs them.
function(zephrin_bundle_resources target bundle_name resource_dir)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E rm -rf "$<TARGET_FILE_DIR:${target}>/${bundle_name}"
    COMMAND ${CMAKE_COMMAND} -E copy_directory "${resource_dir}" "$<TARGET_FILE_DIR:${target}>/${bundle_name}"
    VERBATIM)
endfunction()

set(ZEPHRIN_SHARED_BUNDLE "ZephrinDodIzozud_ZephrinBridgeShared.bundle")
set(ZEPHRIN_SHARED_RESOURCES "${PROJECT_SOURCE_DIR}/Sources/ZephrinBridgeShared/Resources")
set(ZEPHRIN_CORE_BUNDLE "ZephrinDodIzozud_ZephrinBridgeCore.bundle")
set(ZEPHRIN_CORE_RESOURCES "${PROJECT_SOURCE_DIR}/Sources/ZephrinBridgeCore/Resources")

# zephrin_add_program(<name> SOURCES <files>... LIBS <libs>... BUNDLES SHARED|CORE...)
function(zephrin_add_program name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;BUNDLES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS})
  zephrin_apply_flags(${name})
  install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  zephrin_attach_bundles(${name} ${ARG_BUNDLES})
endfunction()

function(zephrin_attach_bundles target)
  foreach(bundle IN LISTS ARGN)
    if(bundle STREQUAL "SHARED")
      zephrin_bundle_resources(${target} ${ZEPHRIN_SHARED_BUNDLE} "${ZEPHRIN_SHARED_RESOURCES}")
    elseif(bundle STREQUAL "CORE")
      if(NOT EXISTS "${ZEPHRIN_CORE_RESOURCES}")
        continue()
      endif()
      zephrin_bundle_resources(${target} ${ZEPHRIN_CORE_BUNDLE} "${ZEPHRIN_CORE_RESOURCES}")
    else()
      message(FATAL_ERROR "unknown resource bundle ${bundle}")
    endif()
  endforeach()
endfunction()

# zephrin_add_test_suite(<name> LIBS <libs>... BUNDLES SHARED|CORE...)
# One GoogleTest executable of every .cpp below the calling folder, run by ctest as one test. Each step
# of a test has the watchdog's deadline (Tests/Support/TestWatchdog.hpp); TIMEOUT guards the whole run.
function(zephrin_add_test_suite name)
  cmake_parse_arguments(ARG "" "" "LIBS;BUNDLES" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ZephrinTestSupport ZephrinTestMain GTest::gmock GTest::gtest)
  target_compile_definitions(${name} PRIVATE
    ZEPHRIN_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    ZEPHRIN_PROJECT_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  zephrin_apply_flags(${name})
  zephrin_attach_bundles(${name} ${ARG_BUNDLES})
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 900
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/Support/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  if(ZEPHRIN_FAIL_SKIPPED_TESTS)
    set_tests_properties(${name} PROPERTIES FAIL_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  endif()
endfunction()

# zephrin_add_screenshot_test(<name> <test suite> <gtest filter> [TRAY])
# Runs a suite's screenshot tests under Xvfb (with a tray host for TRAY); the PNG files land in the
# build folder's screenshots/.
function(zephrin_add_screenshot_test name suite filter)
  set(tray "")
  if("TRAY" IN_LIST ARGN)
    set(tray "--tray")
  endif()
  add_test(NAME ${name}
    COMMAND "${PROJECT_SOURCE_DIR}/Tests/Support/render-screenshots.sh" "$<TARGET_FILE:${suite}>" "${CMAKE_BINARY_DIR}/screenshots"
            "${filter}" ${tray})
  # The suite's own run leaves them to this test, which has the display they need. A suite may hand
  # several filters to such tests, so its exclusion names them all (the last GTEST_FILTER set wins).
  get_property(excluded GLOBAL PROPERTY ZEPHRIN_EXCLUDED_TESTS_${suite})
  list(APPEND excluded "${filter}")
  set_property(GLOBAL PROPERTY ZEPHRIN_EXCLUDED_TESTS_${suite} "${excluded}")
  list(JOIN excluded ":" joined)
  set_property(TEST ${suite} APPEND PROPERTY ENVIRONMENT "GTEST_FILTER=-${joined}")
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 300
    ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0;LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/Tests/Support/lsan.supp:print_suppressions=0;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endfunction()

# The targets (and every target they link, at any depth) that make a header worth precompiling.
set(zephrin_precompiled_standard_headers
  <algorithm> <array> <atomic> <chrono> <condition_variable> <cstddef> <cstdint> <exception> <filesystem>
  <functional> <map> <memory> <mutex> <optional> <set> <sstream> <stdexcept> <string> <string_view>
  <thread> <unordered_map> <utility> <variant> <vector>)

# The names of every target that target links, directly or through others.
function(zephrin_linked_targets target out)
  set(queue ${target})
  set(seen "")
  while(queue)
    list(POP_FRONT queue item)
    if(item MATCHES "^\\$<LINK_ONLY:(.+)>$")
      set(item "${CMAKE_MATCH_1}")
    endif()
    if(NOT TARGET "${item}" OR item IN_LIST seen)
      continue()
    endif()
    list(APPEND seen "${item}")
    get_target_property(aliased "${item}" ALIASED_TARGET)
    if(aliased)
      list(APPEND queue "${aliased}")
      continue()
    endif()
    get_target_property(type "${item}" TYPE)
    get_target_property(imported "${item}" IMPORTED)
    if(NOT imported AND NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(libs "${item}" LINK_LIBRARIES)
      if(libs)
        list(APPEND queue ${libs})
      endif()
    endif()
    get_target_property(libs "${item}" INTERFACE_LINK_LIBRARIES)
    if(libs)
      list(APPEND queue ${libs})
    endif()
  endwhile()
  set(${out} "${seen}" PARENT_SCOPE)
endfunction()

# Gives each target of the project a precompiled header with the standard library and the
# third-party headers its files can reach: nlohmann/json, Asio, Qt and GoogleTest. Called once at the
# end of the top-level CMakeLists, when every target and its links are known.
function(zephrin_precompile_headers)
  if(NOT ZEPHRIN_PRECOMPILE_HEADERS)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY ZEPHRIN_TARGETS)
  foreach(target IN LISTS targets)
    # A program's main.cpp or a fuzz target alone compiles faster than a header for it would.
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    list(LENGTH sources source_count)
    if(source_count LESS 3)
      continue()
    endif()
    zephrin_linked_targets(${target} linked)
    set(headers ${zephrin_precompiled_standard_headers})
    if("nlohmann_json::nlohmann_json" IN_LIST linked)
      list(APPEND headers <nlohmann/json.hpp>)
    endif()
    if("zephrin_asio" IN_LIST linked)
      list(APPEND headers <asio/any_io_executor.hpp> <asio/io_context.hpp> <asio/ip/tcp.hpp> <asio/post.hpp>
                          <asio/steady_timer.hpp> <asio/write.hpp>)
    endif()
    if("Qt6::Core" IN_LIST linked)
      list(APPEND headers <QObject> <QString> <QTimer> <QUrl>)
    endif()
    if("Qt6::Widgets" IN_LIST linked)
      list(APPEND headers <QApplication> <QWidget>)
    endif()
    if("Qt6::Quick" IN_LIST linked)
      list(APPEND headers <QQmlApplicationEngine> <QQuickWindow>)
    endif()
    if("GTest::gtest" IN_LIST linked)
      list(APPEND headers <gtest/gtest.h>)
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endforeach()
endfunction()
