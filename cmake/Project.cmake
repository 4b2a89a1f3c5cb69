# Shared build rules: warnings, sanitizers, one library per folder, tests, benches, fuzzers.

# warnings are errors in the test command's builds (BV_WERROR=ON); a user's default build only warns
option(BV_WERROR "Treat warnings as errors" OFF)
option(BV_TSAN "Build with the thread sanitizer (the tests labelled tsan are meant for it)" OFF)
set(BV_WARNINGS -Wall -Wextra -Wno-unused-parameter -Wno-missing-field-initializers)
if(BV_WERROR)
  list(APPEND BV_WARNINGS -Werror)
endif()
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND BV_WARNINGS -Wno-stringop-truncation -Wno-stringop-overflow -Wno-format-truncation -Wno-class-memaccess
       -Wno-restrict)  # gcc 12 reports false overlaps inside std::string at -O2 and above
elseif(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  # the window classes' Create overloads hide the base Create on purpose, as the framework they mirror does
  list(APPEND BV_WARNINGS -Wno-overloaded-virtual)
endif()

if(BV_FUZZ)
  # coverage for the fuzzers in every library they link; clang's warnings differ from gcc's, so they only warn here
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  list(APPEND BV_WARNINGS -Wno-error)
elseif(BV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
elseif(BV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
  # Each of the two hundred test programs carries every library it links. Position-dependent, a program needs
  # no relocation table for the sanitizers' data (a quarter of its size as a PIE), which keeps the build's
  # footprint within a CI machine's free disk.
  add_link_options(-no-pie)
endif()

# lld links the hundred-odd sanitized test programs in a third of the time GNU ld takes; the line tables
# the stack traces read are stored compressed (the symbolizer reads them as they are)
find_program(BV_LLD ld.lld)
if(BV_LLD)
  add_link_options(-fuse-ld=lld -Wl,--compress-debug-sections=zlib)
endif()

# Precompiled headers pay only with clang (the fuzz tree). gcc's, built with the sanitizers and -g1, run to
# hundreds of megabytes and load no faster than the headers they hold parse, so gcc builds go without.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(CMAKE_DISABLE_PRECOMPILE_HEADERS ON)
endif()
set(BV_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <ctime>
    <deque> <filesystem> <fstream> <functional> <map> <memory> <mutex> <sstream> <string> <string_view>
    <thread> <vector>)

# bv_precompile_std(target): the standard headers most sources include, precompiled once for the target;
# the timestamp stays out of the header so that ccache can reuse what includes it
function(bv_precompile_std target)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    target_precompile_headers(${target} PRIVATE ${BV_PCH_STD})
    target_compile_options(${target} PRIVATE "SHELL:-Xclang -fno-pch-timestamp")
  endif()
endfunction()

# bv_apply_warnings(target): our own code builds warning-free
function(bv_apply_warnings target)
  target_compile_options(${target} PRIVATE ${BV_WARNINGS})
endfunction()

# bv_library(name [WINDOWLESS] [DIR folder] [DEPS libs...] [EXCLUDE regex])
# Every .cpp in the folder and its subfolders goes into one static library; a subfolder that is a
# library of its own (has a CMakeLists.txt) is left to it. DEPS names exactly the libraries whose
# headers the sources include (scripts/check-layers holds the tree to that); WINDOWLESS libraries
# must not reach Qt Widgets or Gui.
function(bv_library name)
  cmake_parse_arguments(A "WINDOWLESS" "DIR" "DEPS;EXCLUDE" ${ARGN})
  if(NOT A_DIR)
    set(A_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${A_DIR}/*.cpp ${A_DIR}/*.c)
  foreach(ex ${A_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "${ex}")
  endforeach()
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB_RECURSE sublists ${A_DIR}/*/CMakeLists.txt)
  foreach(sub ${sublists})
    get_filename_component(subdir ${sub} DIRECTORY)
    list(FILTER srcs EXCLUDE REGEX "^${subdir}/")
  endforeach()
  add_library(${name} STATIC ${srcs})
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${A_DIR})
  set(kind window)
  if(A_WINDOWLESS)
    set(kind windowless)
  endif()
  string(REPLACE ";" " " deps "${A_DEPS}")
  set_property(GLOBAL APPEND PROPERTY BV_LAYERS "${name} ${kind} ${rel} ${deps}")
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${A_DEPS})
  bv_apply_warnings(${name})
  list(LENGTH srcs nsrcs)
  if(nsrcs GREATER 3) # below that the header costs more to build than it saves
    bv_precompile_std(${name})
  endif()
endfunction()

if(NOT TARGET tsan_tests)
  add_custom_target(tsan_tests)
endif()

# bv_tests(folder [UI] DEPS libs...): each tests/<folder>/*_test.cpp becomes one gtest executable;
# UI folders run under a QApplication (offscreen) and may render windows, the others under a QCoreApplication.
# The folder's helpers (tests/<folder>/support/*.cpp) build once, into bv_testsupport_<folder>, which every
# test of the folder links. DEPS name the libraries the folder tests and the test support libraries it uses;
# a test that needs more (the whole program, for a test of the assembled frame) links it by name.
function(bv_tests folder)
  cmake_parse_arguments(A "UI" "" "DEPS;LABELS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  file(GLOB helpers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/support/*.cpp)
  # a thread-sanitizer build holds only the folders labelled tsan, under that one label
  # (test discovery flattens a list of labels, so each test gets exactly one)
  set(label ${folder})
  if(BV_TSAN)
    if(NOT "tsan" IN_LIST A_LABELS)
      return()
    endif()
    set(label tsan)
  endif()
  string(REPLACE ";" " " deps "${A_DEPS}")
  set_property(GLOBAL APPEND PROPERTY BV_TEST_FOLDERS "${folder} ${deps}")
  set(main bv_testmain)
  if(A_UI)
    set(main bv_testmain_ui)
  endif()
  set(support ${main})
  if(helpers)
    set(support bv_testsupport_${folder})
    add_library(${support} STATIC ${helpers})
    target_include_directories(${support} PUBLIC ${PROJECT_SOURCE_DIR}/tests/${folder}/support)
    target_link_libraries(${support} PUBLIC ${main} ${A_DEPS})
    bv_apply_warnings(${support})
  endif()
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    set(exe ${folder}_${base})
    add_executable(${exe} ${t})
    target_link_libraries(${exe} PRIVATE ${support} ${main} ${A_DEPS})
    bv_apply_warnings(${exe})
    if("tsan" IN_LIST A_LABELS)
      add_dependencies(tsan_tests ${exe})
    endif()
    gtest_discover_tests(${exe}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
      PROPERTIES LABELS ${label} TIMEOUT 300)
  endforeach()
endfunction()

# bv_tests_by_include(folder REGEX regex LIBS libs...): the tests of the folder whose source includes a header
# matching regex link libs as well; a page folder's tests still hosted in the assembled frame (they include
# app/ or the folder's frame fixture) link the whole program this way, the others its library alone.
function(bv_tests_by_include folder)
  cmake_parse_arguments(A "" "REGEX" "LIBS" ${ARGN})
  file(GLOB tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/${folder}/*_test.cpp)
  foreach(t ${tests})
    get_filename_component(base ${t} NAME_WE)
    if(TARGET ${folder}_${base})
      # an edit of the includes decides again
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${t})
      file(STRINGS ${t} hits REGEX "^#include \"(${A_REGEX})")
      if(hits)
        target_link_libraries(${folder}_${base} PRIVATE ${A_LIBS})
      endif()
    endif()
  endforeach()
endfunction()

# bv_testinitpackets: the station's init answers as bytes, installed through the table builders
# (tests/support/market/InitPackets.h); the tests and the benchmarks over security tables share it, made by
# whichever tree comes first
function(bv_testinitpackets_library)
  if(TARGET bv_testinitpackets)
    return()
  endif()
  find_package(GTest REQUIRED)
  add_library(bv_testinitpackets STATIC ${PROJECT_SOURCE_DIR}/tests/support/market/InitPackets.cpp)
  target_include_directories(bv_testinitpackets PUBLIC ${PROJECT_SOURCE_DIR}/tests/support/market)
  target_link_libraries(bv_testinitpackets PUBLIC bv_program bv_market bv_platform_core GTest::gtest)
  bv_apply_warnings(bv_testinitpackets)
endfunction()

# bv_bench(name sources... DEPS libs...)
function(bv_bench name)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  add_executable(${name} ${A_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${A_DEPS})
  # the shipped resources (colours, fonts) the benchmarks draw with
  target_compile_definitions(${name} PRIVATE BV_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  bv_apply_warnings(${name})
endfunction()

# bv_fuzz(name source DEPS libs...): a libFuzzer target, built and run (bounded) only with BV_FUZZ
if(BV_FUZZ AND NOT TARGET fuzz_all)
  add_custom_target(fuzz_all)
endif()
function(bv_fuzz name src)
  cmake_parse_arguments(A "" "" "DEPS" ${ARGN})
  if(NOT BV_FUZZ)
    return()
  endif()
  add_executable(${name} ${src})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${A_DEPS})
  bv_apply_warnings(${name})
  add_dependencies(fuzz_all ${name})
  set(corpus ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
  file(MAKE_DIRECTORY ${corpus})
  add_test(NAME fuzz.${name}
           COMMAND ${name} -max_total_time=${BV_FUZZ_SECONDS} -rss_limit_mb=4096 -timeout=10 ${corpus})
  set_tests_properties(fuzz.${name} PROPERTIES LABELS fuzz TIMEOUT 600
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen;TZ=Asia/Shanghai")
endfunction()

# writes <build>/layers.txt: one line per library, "name kind folder deps...", and <build>/test_layers.txt: one
# line per test folder, "folder deps...", for scripts/check-layers
function(bv_write_layers)
  get_property(lines GLOBAL PROPERTY BV_LAYERS)
  list(JOIN lines "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/layers.txt "${text}\n")
  get_property(lines GLOBAL PROPERTY BV_TEST_FOLDERS)
  list(JOIN lines "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/test_layers.txt "${text}\n")
endfunction()
