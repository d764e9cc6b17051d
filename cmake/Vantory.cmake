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
    set_tests_properties(${name} PROPERTIES TIMEOUT ${ARG_TIMEOUT}
        ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VANTORY_TOKEN_STORE=memory;VANTORY_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    if(ARG_LABELS)
        set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
    endif()
endfunction()

# vantory_bench(NAME SOURCES ... LIBS ...): built, never registered as a test.
function(vantory_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_compile_options(${name} PRIVATE ${VANTORY_WARNINGS})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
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
