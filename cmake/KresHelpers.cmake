# Shared settings for every target of our own.
function(kres_target_defaults target)
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR}/generated)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
    if(KRES_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
    if(KRES_SANITIZE)
        target_compile_options(${target} PUBLIC -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
        target_link_options(${target} PUBLIC -fsanitize=address,undefined)
    endif()
    if(KRES_TSAN)
        target_compile_options(${target} PUBLIC -fsanitize=thread -fno-omit-frame-pointer)
        target_link_options(${target} PUBLIC -fsanitize=thread)
        # The sanitizer reads its suppressions from the program, also from those a test starts.
        get_target_property(type ${target} TYPE)
        if(type STREQUAL "EXECUTABLE")
            target_sources(${target} PRIVATE $<TARGET_OBJECTS:kres_tsan_defaults>)
        endif()
    endif()
endfunction()

# Where a subsystem's code runs. Every subsystem's CMakeLists.txt starts with one of
#   kres_subsystem(LOGIN)        the program itself: what the way to the login dialog and the login need
#   kres_subsystem(AFTER_LOGIN)  the after-login library, which the program opens while the login dialog
#                                waits (the main window, its tabs, forms, dialogs, reports, and the large
#                                libraries only they use)
# The kres_logic_library and kres_views_library targets defined after it join the program or the
# library on their own; nothing else needs to name them.
macro(kres_subsystem phase)
    if(NOT "${phase}" MATCHES "^(LOGIN|AFTER_LOGIN)$")
        message(FATAL_ERROR "kres_subsystem: LOGIN or AFTER_LOGIN, not '${phase}'")
    endif()
    set(KRES_PHASE ${phase})
endmacro()

# One static library of a subsystem. An after-login library links the program's (LOGIN) libraries
# only where it is not itself linked into the after-login library: there they come from the program,
# which exports them, so that every singleton, logger and meta-object exists once.
function(_kres_subsystem_library name qt)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    if(NOT KRES_PHASE)
        message(FATAL_ERROR "${CMAKE_CURRENT_LIST_FILE}: call kres_subsystem(LOGIN) or kres_subsystem(AFTER_LOGIN) before defining ${name}")
    endif()
    add_library(${name} STATIC ${ARG_SOURCES})
    kres_target_defaults(${name})
    set_target_properties(${name} PROPERTIES KRES_PHASE ${KRES_PHASE})
    set_property(GLOBAL APPEND PROPERTY KRES_${KRES_PHASE}_LIBS ${name})
    set(libs ${qt})
    foreach(lib IN LISTS ARG_LIBS)
        if(KRES_PHASE STREQUAL "AFTER_LOGIN" AND lib MATCHES "^kres_")
            set(lib "$<$<OR:$<NOT:$<BOOL:$<TARGET_PROPERTY:KRES_AFTER_LOGIN_MODULE>>>,$<STREQUAL:$<TARGET_PROPERTY:${lib},KRES_PHASE>,AFTER_LOGIN>>:${lib}>")
        endif()
        list(APPEND libs ${lib})
    endforeach()
    target_link_libraries(${name} PUBLIC ${libs})
endfunction()

# kres_logic_library(<name> SOURCES ... LIBS ...): a subsystem's logic layer (no Qt Widgets).
function(kres_logic_library name)
    _kres_subsystem_library(${name} Qt6::Core ${ARGN})
endfunction()

# kres_views_library(<name> SOURCES ... LIBS ...): a subsystem's Qt Widgets forms.
function(kres_views_library name)
    _kres_subsystem_library(${name} Qt6::Widgets ${ARGN})
endfunction()

# kres_program_layout(<executable>): builds every object of every LOGIN library into the executable
# and exports their symbols, so that the after-login library finds all of them there (the program,
# and a test that loads the after-login library the way the program does). Objects rather than
# whole archives: a static library appears more than once on a link line.
function(kres_program_layout target)
    get_property(libs GLOBAL PROPERTY KRES_LOGIN_LIBS)
    set_target_properties(${target} PROPERTIES ENABLE_EXPORTS ON)
    foreach(lib IN LISTS libs)
        target_sources(${target} PRIVATE $<TARGET_OBJECTS:${lib}>)
    endforeach()
    target_link_libraries(${target} PRIVATE ${libs})
endfunction()

# kres_after_login_module(<name> SOURCES ...): the after-login library: the sources given and every
# AFTER_LOGIN library, without the program's own.
function(kres_after_login_module name)
    cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
    get_property(libs GLOBAL PROPERTY KRES_AFTER_LOGIN_LIBS)
    add_library(${name} MODULE ${ARG_SOURCES})
    kres_target_defaults(${name})
    set_target_properties(${name} PROPERTIES KRES_AFTER_LOGIN_MODULE ON)
    target_link_libraries(${name} PRIVATE ${libs})
endfunction()

# kres_test(<name> LABEL <label> [THREADED | THREADED_LONG] [UNSANITIZED] SOURCES ... LIBS ...): one
# GoogleTest executable, each case a ctest test. THREADED: its cases exercise code that runs on more than
# one thread; a thread-sanitizer build (KRES_TSAN) registers only those. THREADED_LONG: the same, but its
# thread-sanitizer build takes most of the program along, so only a build with KRES_TSAN_ALL registers it
# (`make test-sanitize`), not the one of `make test`. UNSANITIZED: its cases check what a sanitizer's
# runtime takes over (fault handlers, the throw hook), so `make test` also runs it in a plain build
# (kres_tests_unsanitized, listed in unsanitized-tests.txt).
function(kres_test name)
    cmake_parse_arguments(ARG "THREADED;THREADED_LONG;UNSANITIZED" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(ARG_THREADED_LONG AND KRES_TSAN_ALL)
        set(ARG_THREADED ON)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    if(KRES_SANITIZE OR KRES_TSAN)
        # Instrumented code runs several times slower.
        math(EXPR ARG_TIMEOUT "${ARG_TIMEOUT} * 4")
    endif()
    add_executable(${name} ${ARG_SOURCES})
    kres_target_defaults(${name})
    target_link_libraries(${name} PRIVATE kres_testsupport ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY KRES_TEST_TARGETS ${name})
    set_property(GLOBAL APPEND PROPERTY KRES_TEST_TARGETS_${ARG_LABEL} ${name})
    if(ARG_THREADED)
        set_property(GLOBAL APPEND PROPERTY KRES_TEST_TARGETS_THREADED ${name})
    endif()
    if(ARG_UNSANITIZED)
        set_property(GLOBAL APPEND PROPERTY KRES_TEST_TARGETS_UNSANITIZED ${name})
    endif()
    if(KRES_TSAN AND NOT ARG_THREADED)
        return()
    endif()
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KRES_TEST_DATA=${PROJECT_BINARY_DIR}/testdata"
    )
endfunction()

# kres_bench(<name> SOURCES ... LIBS ...): a benchmark program. `make bench` runs
# every one of them; each prints lines "bench <name> ratio=<ours/reference> target=<limit>".
function(kres_bench name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    kres_target_defaults(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bench/bin)
endfunction()
