# Library and test helpers. Sources are found by folder so that adding a file never touches a
# CMakeLists.txt.

# Precompiled headers: the Qt and standard headers most files include are parsed once per kind of
# target instead of once per file. The libraries and programs share one precompiled header (made
# by the first layer); the tests, compiled with other flags and with QtTest, share another (made
# by the test support library). Every file loads the whole of it, so it holds only what most
# files use: a larger one made the libraries slower to build. Turning it off shows a file that
# misses an include of its own.
option(QUILLORA_PRECOMPILED_HEADERS "Precompile the Qt and standard headers most files include" ON)
set(QUILLORA_PCH_HEADERS
    <QHash> <QList> <QObject> <QPainter> <QPointer> <QString> <QStringList> <QVariant> <QWidget>
    <algorithm> <functional> <memory> <optional> <vector>)
set(QUILLORA_TEST_PCH_HEADERS ${QUILLORA_PCH_HEADERS} <QSignalSpy> <QTemporaryDir> <QTest>)

# Test code itself needs no optimising: -Og takes half the time of -O2 to compile a test, and the
# code under test keeps the build type's flags in its libraries.
set(QUILLORA_TEST_COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-Og>)

# Debug information of the test, benchmark and tool programs. Each of them links its own copy of
# the libraries, and with their debug information every one was some 150 MB: writing them took
# most of a cold build's system time and most of its disk. Without it, test code compiles with
# none and those programs are linked without the libraries' (the program itself keeps its own).
# The sanitized build keeps it, so that its reports name files and lines; turn it on to step
# through a test in a debugger.
option(QUILLORA_TEST_DEBUG_INFO "Keep debug information in test, benchmark and tool programs" ${QUILLORA_SANITIZE})
if(NOT QUILLORA_TEST_DEBUG_INFO)
  list(APPEND QUILLORA_TEST_COMPILE_OPTIONS -g0)
endif()

# quillora_lean_program(target): a test, benchmark or tool program, linked without debug
# information unless QUILLORA_TEST_DEBUG_INFO keeps it.
function(quillora_lean_program target)
  if(NOT QUILLORA_TEST_DEBUG_INFO)
    target_link_options(${target} PRIVATE -Wl,--strip-debug)
  endif()
endfunction()

# quillora_precompiled_headers(target owner [headers...]): `target` uses the headers precompiled
# for `owner`; the owner itself precompiles `headers`.
function(quillora_precompiled_headers target owner)
  if(NOT QUILLORA_PRECOMPILED_HEADERS)
    return()
  endif()
  if(target STREQUAL owner)
    target_precompile_headers(${target} PRIVATE ${ARGN})
  else()
    target_precompile_headers(${target} REUSE_FROM ${owner})
  endif()
  # A program's moc output is included by its own source, which leaves the target's collection
  # file of moc outputs empty: loading the precompiled header would cost more than compiling it.
  get_target_property(_type ${target} TYPE)
  if(_type STREQUAL "EXECUTABLE")
    quillora_no_pch_for_moc_collection(${target})
  endif()
endfunction()

macro(quillora_no_pch_for_moc_collection target)
  set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/mocs_compilation.cpp
                              PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
endmacro()

# A header added to a folder reaches the library through the glob, but the moc step of an existing
# build folder only reruns for the files it already knows, and leaves the new class without its
# meta-object. When a library's list of files changes, its moc stamp is removed so the step runs again.
function(quillora_autogen_follows_sources target sources)
  set(_list ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" _text "${sources}")
  set(_old "")
  if(EXISTS ${_list})
    file(READ ${_list} _old)
  endif()
  if(NOT _old STREQUAL _text)
    file(WRITE ${_list} "${_text}")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
  endif()
endfunction()

# quillora_layer(name): builds src/<name>/*.cpp into quillora_<name>, linked to the layer before it.
# A folder without sources yet is skipped; the chain goes on from the last library made.
macro(quillora_layer name)
  file(GLOB _sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/${name}/*.cpp ${PROJECT_SOURCE_DIR}/src/${name}/*.h)
  file(GLOB _qrc CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${name}/*.qrc)
  list(FILTER _sources EXCLUDE REGEX "/sim/")
  set(_has_cpp FALSE)
  foreach(_s IN LISTS _sources)
    if(_s MATCHES "\\.cpp$")
      set(_has_cpp TRUE)
    endif()
  endforeach()
  if(_has_cpp)
    add_library(quillora_${name} STATIC ${_sources} ${_qrc})
    quillora_autogen_follows_sources(quillora_${name} "${_sources}")
    target_include_directories(quillora_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    if(QUILLORA_PREVIOUS)
      target_link_libraries(quillora_${name} PUBLIC ${QUILLORA_PREVIOUS})
    else()
      target_link_libraries(quillora_${name} PUBLIC
        Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Svg Qt6::Network ICU::uc ICU::i18n PkgConfig::PLIST)
      set(QUILLORA_PCH_OWNER quillora_${name})
    endif()
    quillora_precompiled_headers(quillora_${name} ${QUILLORA_PCH_OWNER} ${QUILLORA_PCH_HEADERS})
    set(QUILLORA_PREVIOUS quillora_${name})
    set(QUILLORA_TOP quillora_${name})
  endif()
endmacro()

# The simulated desktop implements the platform interfaces; it depends on the platform layer only.
macro(quillora_sim_layer)
  file(GLOB _sim CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/platform/sim/*.cpp ${PROJECT_SOURCE_DIR}/src/platform/sim/*.h)
  add_library(quillora_sim STATIC ${_sim})
  quillora_autogen_follows_sources(quillora_sim "${_sim}")
  target_link_libraries(quillora_sim PUBLIC quillora_platform)
  # The demo presses the program's hot keys from the host's X keyboard and feeds every key to the
  # simulated event taps (XInput 2 raw key events).
  find_package(X11 QUIET)
  if(X11_FOUND AND X11_xcb_FOUND AND X11_Xi_FOUND)
    target_link_libraries(quillora_sim PRIVATE X11::X11 X11::xcb X11::Xi)
    target_compile_definitions(quillora_sim PRIVATE QUILLORA_HOST_X11=1)
  endif()
  quillora_precompiled_headers(quillora_sim ${QUILLORA_PCH_OWNER})
endmacro()

# The platform services this machine has itself (clip playback on Qt Multimedia); like the
# simulated desktop, only the entry, tools and tests use them.
macro(quillora_native_layer)
  file(GLOB _native CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/platform/native/*.cpp ${PROJECT_SOURCE_DIR}/src/platform/native/*.h)
  add_library(quillora_native STATIC ${_native})
  quillora_autogen_follows_sources(quillora_native "${_native}")
  target_link_libraries(quillora_native PUBLIC quillora_platform PRIVATE Qt6::Multimedia)
  quillora_precompiled_headers(quillora_native ${QUILLORA_PCH_OWNER})
endmacro()

# quillora_test(file): one executable per tst_<topic>.cpp, registered with CTest, run offscreen.
function(quillora_test source)
  get_filename_component(_name ${source} NAME_WE)
  get_filename_component(_dir ${source} DIRECTORY)
  get_filename_component(_folder ${_dir} NAME)
  set(_target ${_folder}_${_name})
  add_executable(${_target} ${source})
  target_link_libraries(${_target} PRIVATE quillora_test_support Qt6::Test)
  # The test's QObject lives in its source, which includes the moc output (tst_<topic>.moc):
  # running moc on that one file directly spares each test an automoc step. The moc step is a
  # target of its own, which waits for nothing, so that the test compiles alongside the libraries.
  set(_moc_dir ${CMAKE_CURRENT_BINARY_DIR}/${_target}_moc)
  qt_generate_moc(${source} ${_moc_dir}/${_name}.moc TARGET ${_target})
  add_custom_target(${_target}_moc DEPENDS ${_moc_dir}/${_name}.moc)
  add_dependencies(${_target} ${_target}_moc)
  set_target_properties(${_target} PROPERTIES AUTOMOC OFF)
  target_include_directories(${_target} PRIVATE ${_moc_dir})
  target_compile_options(${_target} PRIVATE ${QUILLORA_TEST_COMPILE_OPTIONS})
  quillora_lean_program(${_target})
  quillora_precompiled_headers(${_target} quillora_test_support)
  # Tests may run the program itself (its probe mode), so it is built before the test is linked
  # (a dependency of the link alone, so that the test's source compiles alongside the libraries).
  set_property(TARGET ${_target} APPEND PROPERTY LINK_DEPENDS $<TARGET_FILE:quillora>)
  add_test(NAME ${_folder}/${_name} COMMAND ${_target})
  set_tests_properties(${_folder}/${_name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QUILLORA_SOURCE_DIR=${PROJECT_SOURCE_DIR};QUILLORA_EXECUTABLE=$<TARGET_FILE:quillora>"
    TIMEOUT 120)
endfunction()

# quillora_unity_group(target group files...): `files` (paths under src/) of `target` compile as
# one translation unit. For the parts of a class split by job: they share their headers, and each
# file of its own would parse the precompiled header and those headers again. The target's other
# files still compile one by one. Names in anonymous namespaces and static helpers of the files of
# a group must differ.
function(quillora_unity_group target group)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  list(TRANSFORM ARGN PREPEND ${PROJECT_SOURCE_DIR}/src/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES UNITY_GROUP ${group})
endfunction()
