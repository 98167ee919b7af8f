# Every external library of the project as one imported target each. All come from Debian packages
# (scripts/install-deps installs them).

find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
find_package(ICU REQUIRED COMPONENTS uc i18n)
find_package(nlohmann_json 3.11 REQUIRED)

# Standalone Asio is header-only.
find_path(ASIO_INCLUDE_DIR asio.hpp REQUIRED)
add_library(zephrin_asio INTERFACE)
target_include_directories(zephrin_asio SYSTEM INTERFACE "${ASIO_INCLUDE_DIR}")
target_compile_definitions(zephrin_asio INTERFACE ASIO_STANDALONE ASIO_NO_DEPRECATED)
target_link_libraries(zephrin_asio INTERFACE Threads::Threads)
add_library(zephrin::asio ALIAS zephrin_asio)

# Debian ships llhttp as C sources; we build them as our own static library.
set(LLHTTP_SOURCE_DIR "/usr/share/llhttp" CACHE PATH "Folder with llhttp's C sources")
set(LLHTTP_INCLUDE_DIR "/usr/share/include/llhttp" CACHE PATH "Folder with llhttp.h")
add_library(llhttp STATIC
  "${LLHTTP_SOURCE_DIR}/api.c" "${LLHTTP_SOURCE_DIR}/http.c" "${LLHTTP_SOURCE_DIR}/llhttp.c")
target_include_directories(llhttp SYSTEM PUBLIC "${LLHTTP_INCLUDE_DIR}")
set_target_properties(llhttp PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99)
add_library(zephrin::llhttp ALIAS llhttp)

# libcups has no pkg-config file; cups-config knows its flags.
find_program(CUPS_CONFIG cups-config REQUIRED)
execute_process(COMMAND "${CUPS_CONFIG}" --cflags OUTPUT_VARIABLE CUPS_CFLAGS OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND "${CUPS_CONFIG}" --libs OUTPUT_VARIABLE CUPS_LIBS OUTPUT_STRIP_TRAILING_WHITESPACE)
separate_arguments(CUPS_CFLAGS UNIX_COMMAND "${CUPS_CFLAGS}")
separate_arguments(CUPS_LIBS UNIX_COMMAND "${CUPS_LIBS}")
add_library(zephrin_cups INTERFACE)
target_compile_options(zephrin_cups INTERFACE ${CUPS_CFLAGS})
target_link_libraries(zephrin_cups INTERFACE ${CUPS_LIBS})
add_library(zephrin::cups ALIAS zephrin_cups)
add_library(zephrin_cupsimage INTERFACE)
target_link_libraries(zephrin_cupsimage INTERFACE cupsimage zephrin_cups)
add_library(zephrin::cupsimage ALIAS zephrin_cupsimage)

pkg_check_modules(VIPS REQUIRED IMPORTED_TARGET vips-cpp>=8.14)
add_library(zephrin::vips ALIAS PkgConfig::VIPS)
pkg_check_modules(AVAHI REQUIRED IMPORTED_TARGET avahi-client)
add_library(zephrin::avahi ALIAS PkgConfig::AVAHI)

if(ZEPHRIN_BUILD_TESTS)
  find_package(GTest 1.12 REQUIRED)
endif()
if(ZEPHRIN_BUILD_TESTS OR ZEPHRIN_BUILD_BENCHMARKS)
  # The test photos of the test support, which some benchmarks share: libjpeg encodes them, so no
  # long-lived test process runs libvips.
  find_package(JPEG REQUIRED)
endif()
if(ZEPHRIN_BUILD_BENCHMARKS)
  find_package(benchmark REQUIRED)
endif()

# The desktop programs and their control library need Qt; the service and its libraries do not.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Network Gui Widgets Qml Quick QuickControls2 Test)
