# Flags every target of the project shares: warnings, sanitizers.
add_library(quillon_options INTERFACE)
target_compile_options(quillon_options INTERFACE -Wall -Wextra)
if(QUILLON_WERROR)
  target_compile_options(quillon_options INTERFACE -Werror)
  # GCC 12's optimiser warns of an overlapping copy inside std::string's own
  # concatenation (""+ std::string) where none can happen, a false alarm
  # GCC 13 no longer raises: it stays a warning here, so that an optimised
  # build with -Werror still builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(quillon_options INTERFACE -Wno-error=restrict)
  endif()
endif()
if(QUILLON_SANITIZE STREQUAL "thread")
  # -DQUILLON_SANITIZE=thread: ThreadSanitizer instead, for the tests of what
  # the install worker and the main thread share (a build folder of its own).
  target_compile_options(quillon_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(quillon_options INTERFACE -fsanitize=thread)
elseif(QUILLON_SANITIZE)
  target_compile_options(quillon_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(quillon_options INTERFACE -fsanitize=address,undefined)
endif()
# A binary names its sources relative to the checkout (in __FILE__ and the
# debug information): it holds no checkout or build path, and the compiler
# cache, which every checkout shares, finds the same objects for all of them,
# units compiled together by an absolute #include among them. (GCC 12 leaves
# the sanitizers' records of places out of the maps.) The build folder's map
# comes last, so that it wins for the files below it.
target_compile_options(quillon_options INTERFACE
  "-ffile-prefix-map=${PROJECT_SOURCE_DIR}=."
  "-ffile-prefix-map=${PROJECT_BINARY_DIR}=.")
# The compiler cache hands the compiler every path below the checkout
# relative to the folder it compiles in: below the checkout that is "../app/…",
# which names no folder of the machine; from a build folder elsewhere it is
# "../../<checkout>/app/…", which names the checkout and is mapped too. (The
# cache hashes only the new side of a map, so the old side costs no hits.)
# Ninja compiles in the build folder, other generators in each target's.
if(CCACHE_PROGRAM)
  file(RELATIVE_PATH checkout_from_build "${PROJECT_BINARY_DIR}" "${PROJECT_SOURCE_DIR}")
  if(NOT checkout_from_build MATCHES "^(\\.\\./?)+$")
    if(CMAKE_GENERATOR MATCHES "Ninja")
      target_compile_options(quillon_options INTERFACE "-ffile-prefix-map=${checkout_from_build}=.")
    else()
      target_compile_options(quillon_options INTERFACE
        "-ffile-prefix-map=$<PATH:RELATIVE_PATH,${PROJECT_SOURCE_DIR},$<TARGET_PROPERTY:BINARY_DIR>>=.")
    endif()
  endif()
endif()
target_compile_definitions(quillon_options INTERFACE
  QT_NO_KEYWORDS
  QUILLON_VERSION_TEXT="${PROJECT_VERSION}")

# Most of a file's compile time goes to the Qt (and GoogleTest) headers it
# shares with its neighbours, so a target compiles eight of its files at a
# time as one. The files then read to GCC as headers of one another, and a
# type of an anonymous namespace used in a class would be reported for that.
function(quillon_compile_together target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# One library per source folder; its sources are the folder's .cpp files.
function(quillon_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(sources)
    add_library(${name} STATIC ${sources})
    quillon_compile_together(${name})
    target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} PUBLIC quillon_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE quillon_options ${ARG_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder, its cases registered with CTest.
# A program that starts children which die with it finds the tether beside
# itself, as the delivered program does.
function(quillon_beside_tether target)
  add_dependencies(${target} tethered-exec)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:tethered-exec> $<TARGET_FILE_DIR:${target}>)
endfunction()

function(quillon_test_folder name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE quillon_test_support ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  quillon_compile_together(${name})
  quillon_beside_tether(${name})
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
endfunction()
