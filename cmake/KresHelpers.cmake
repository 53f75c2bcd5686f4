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
endfunction()

# kres_logic_library(<name> SOURCES ... LIBS ...): a subsystem's logic layer (no Qt Widgets).
function(kres_logic_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    kres_target_defaults(${name})
    target_link_libraries(${name} PUBLIC Qt6::Core ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY KRES_LOGIC_LIBS ${name})
endfunction()

# kres_views_library(<name> SOURCES ... LIBS ...): a subsystem's Qt Widgets forms.
function(kres_views_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    kres_target_defaults(${name})
    target_link_libraries(${name} PUBLIC Qt6::Widgets ${ARG_LIBS})
    set_property(GLOBAL APPEND PROPERTY KRES_VIEW_LIBS ${name})
endfunction()

# kres_test(<name> LABEL <label> SOURCES ... LIBS ...): one GoogleTest executable, each case a ctest test.
function(kres_test name)
    cmake_parse_arguments(ARG "" "LABEL;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 120)
    endif()
    add_executable(${name} ${ARG_SOURCES})
    kres_target_defaults(${name})
    target_link_libraries(${name} PRIVATE kres_testsupport ${ARG_LIBS})
    gtest_discover_tests(${name}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 60
        PROPERTIES LABELS ${ARG_LABEL} TIMEOUT ${ARG_TIMEOUT}
                   ENVIRONMENT "QT_QPA_PLATFORM=offscreen;KRES_TEST_DATA=${PROJECT_BINARY_DIR}/testdata"
    )
    set_property(GLOBAL APPEND PROPERTY KRES_TEST_TARGETS_${ARG_LABEL} ${name})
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
