# SPDX-License-Identifier: GPL-3.0-or-later
# Shared build settings and helpers for every target of the project.

set(VANTORY_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wold-style-cast)
if(VANTORY_WERROR)
    list(APPEND VANTORY_WARNINGS -Werror)
endif()

# The test builds keep every Q_ASSERT (the thread checks above all) live in release builds.
option(VANTORY_FORCE_ASSERTS "Q_ASSERT stays live in every build type" OFF)
if(VANTORY_FORCE_ASSERTS)
    add_compile_definitions(QT_FORCE_ASSERTS)
endif()

# Line tables are what the sanitizers' reports need; gold links the test executables faster.
if(VANTORY_SANITIZE)
    add_compile_options(-g1)
endif()
add_link_options(-fuse-ld=gold)
if(VANTORY_SANITIZE STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(VANTORY_SANITIZE STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(NOT VANTORY_SANITIZE STREQUAL "")
    message(FATAL_ERROR "VANTORY_SANITIZE must be address, thread or empty")
endif()

set(VANTORY_QT_DEFINES
    QT_NO_KEYWORDS QT_NO_CAST_FROM_ASCII QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT QT_NO_FOREACH)

# vantory_library(NAME SOURCES ... [PUBLIC_LIBS ...] [PRIVATE_LIBS ...])
# One static library per source folder; the folder's parent (src/) is the include root.
function(vantory_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_compile_options(${name} PRIVATE ${VANTORY_WARNINGS})
    target_compile_definitions(${name} PUBLIC ${VANTORY_QT_DEFINES})
    target_link_libraries(${name} PUBLIC ${ARG_PUBLIC_LIBS} PRIVATE ${ARG_PRIVATE_LIBS})
endfunction()

# vantory_test(NAME SOURCES ... LIBS ... [TIMEOUT seconds] [LABELS ...])
# A Qt Test executable run by CTest on the offscreen platform. The label "threads" marks the
# suites that scripts/test --tsan runs: the store, the queues and the media pipeline.
function(vantory_test name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${VANTORY_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} vantory_testsupport Qt6::Test)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT})
    vantory_test_environment(${name} QT_QPA_PLATFORM=offscreen VANTORY_TOKEN_STORE=memory)
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# vantory_realtime_run(TEST [TIMEOUT seconds] [ARGS ...])
# A second run of a suite on the wall clock (its own run is on the virtual media clock):
# for the behaviours that depend on real time. Alone, since a full machine makes the
# demo camera drop frames as designed.
function(vantory_realtime_run name)
    cmake_parse_arguments(ARG "" "TIMEOUT" "ARGS" ${ARGN})
    add_test(NAME ${name}_realtime COMMAND ${name} ${ARG_ARGS})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name}_realtime PROPERTIES TIMEOUT ${ARG_TIMEOUT} RUN_SERIAL TRUE)
    vantory_test_environment(${name}_realtime QT_QPA_PLATFORM=offscreen
        VANTORY_TOKEN_STORE=memory VANTORY_TEST_CLOCK=real)
endfunction()

# vantory_test_environment(TEST [VAR=value ...])
# Every test runs with a home of its own under the build folder, emptied before each run
# (the test_homes fixture), so that nothing a test or Qt writes reaches the user's real
# home, and with the GStreamer plugins of the packages scripts/deps installs only, so that
# results do not depend on which other plugins the machine has.
function(vantory_test_environment name)
    set(home ${CMAKE_BINARY_DIR}/test-homes/${name})
    set(environment ${ARGN}
        VANTORY_SOURCE_DIR=${PROJECT_SOURCE_DIR}
        HOME=${home}
        XDG_CONFIG_HOME=${home}/.config
        XDG_DATA_HOME=${home}/.local/share
        XDG_CACHE_HOME=${home}/.cache
        XDG_STATE_HOME=${home}/.local/state
        XDG_RUNTIME_DIR=${home}/run)
    if(VANTORY_GST_PLUGIN_DIR)
        list(APPEND environment
            GST_PLUGIN_SYSTEM_PATH_1_0=${VANTORY_GST_PLUGIN_DIR}
            GST_PLUGIN_PATH_1_0=
            GST_REGISTRY_1_0=${CMAKE_BINARY_DIR}/test-homes/gstreamer-registry.bin)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${environment}"
        FIXTURES_REQUIRED test_homes)
    set_property(GLOBAL APPEND PROPERTY VANTORY_TEST_HOMES ${name})
endfunction()

# The GStreamer plugins the tests may load: those of the packages scripts/deps installs,
# linked into one folder. Elsewhere than on Debian the machine's own set is used.
function(vantory_collect_gstreamer_plugins)
    find_program(DPKG_QUERY dpkg-query)
    if(NOT DPKG_QUERY)
        return()
    endif()
    set(packages libgstreamer1.0-0 gstreamer1.0-plugins-base gstreamer1.0-plugins-good
        gstreamer1.0-libav)
    execute_process(COMMAND ${DPKG_QUERY} -L ${packages}
        OUTPUT_VARIABLE files RESULT_VARIABLE result ERROR_QUIET)
    if(NOT result EQUAL 0)
        message(STATUS "GStreamer plugins for the tests: the machine's own (${packages} not all installed)")
        return()
    endif()
    set(dir ${CMAKE_BINARY_DIR}/gstreamer-plugins)
    file(REMOVE_RECURSE ${dir})
    file(MAKE_DIRECTORY ${dir})
    string(REPLACE "\n" ";" files "${files}")
    set(count 0)
    foreach(file ${files})
        if(file MATCHES "/gstreamer-1\\.0/libgst[^/]*\\.so$" AND EXISTS ${file})
            get_filename_component(base ${file} NAME)
            file(CREATE_LINK ${file} ${dir}/${base} SYMBOLIC)
            math(EXPR count "${count} + 1")
        endif()
    endforeach()
    message(STATUS "GStreamer plugins for the tests: ${count} in ${dir}")
    set(VANTORY_GST_PLUGIN_DIR ${dir} PARENT_SCOPE)
endfunction()

# The fixture that empties every test's home and makes its private runtime folder; called
# once all tests are registered.
function(vantory_add_test_homes)
    get_property(names GLOBAL PROPERTY VANTORY_TEST_HOMES)
    string(REPLACE ";" "," names "${names}")
    add_test(NAME test_homes COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_BINARY_DIR}/test-homes
        -DNAMES=${names} -P ${PROJECT_SOURCE_DIR}/cmake/ResetTestHomes.cmake)
    set_tests_properties(test_homes PROPERTIES FIXTURES_SETUP test_homes)
endfunction()

# vantory_bench(NAME SOURCES ... LIBS ...): built, never registered as a test.
function(vantory_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${VANTORY_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench)
endfunction()

# Adds every listed subdirectory that exists, so folders can land one at a time.
function(vantory_add_subdirectories)
    foreach(dir ${ARGN})
        if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/CMakeLists.txt)
            add_subdirectory(${dir})
        endif()
    endforeach()
endfunction()

function(vantory_add_format_target)
    find_program(CLANG_FORMAT NAMES clang-format-14 clang-format)
    if(NOT CLANG_FORMAT)
        return()
    endif()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
        ${PROJECT_SOURCE_DIR}/src/*.cpp ${PROJECT_SOURCE_DIR}/src/*.h
        ${PROJECT_SOURCE_DIR}/tests/*.cpp ${PROJECT_SOURCE_DIR}/tests/*.h
        ${PROJECT_SOURCE_DIR}/bench/*.cpp ${PROJECT_SOURCE_DIR}/bench/*.h)
    add_custom_target(format COMMAND ${CLANG_FORMAT} -i ${sources} VERBATIM)
    add_custom_target(check-format COMMAND ${CLANG_FORMAT} --dry-run --Werror ${sources} VERBATIM)
endfunction()
