# Precompiled headers and unity batches. Most of a translation unit's time here is spent parsing the same
# standard, Qt and GoogleTest headers again; these keep the cold build of all three trees within CI's
# limit on a two-core machine (.ninja_log shows each step's time). The Debug tree, the largest, gets both;
# the optimised trees get the unity batches.

set(ZORVAT_PCH_STD <algorithm> <array> <atomic> <chrono> <cmath> <complex> <cstdint> <cstring> <filesystem>
    <functional> <limits> <memory> <mutex> <optional> <span> <string> <string_view> <vector>)
set(ZORVAT_PCH_QT <QApplication> <QDialog> <QFontMetrics> <QFrame> <QKeyEvent> <QLabel> <QMouseEvent>
    <QPainter> <QPointer> <QTimer> <QWidget>)
set(ZORVAT_PCH_TEST <gtest/gtest.h> <gmock/gmock.h> <fstream> <sstream>)

# kind: core (standard library), qt (the user interface's rooms), test (GoogleTest programs),
# qttest (the user interface's test programs).
function(zorvat_precompile target kind)
    # Debug builds only: with the standard headers precompiled, GCC 12 reports its false string bounds
    # (-Warray-bounds, -Wstringop-overflow inside std::string) in optimised code, which -Werror would stop.
    if(NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
        return()
    endif()
    if(kind STREQUAL "core")
        set(headers ${ZORVAT_PCH_STD})
    elseif(kind STREQUAL "qt")
        set(headers ${ZORVAT_PCH_STD} ${ZORVAT_PCH_QT})
    elseif(kind STREQUAL "test")
        set(headers ${ZORVAT_PCH_STD} ${ZORVAT_PCH_TEST})
    elseif(kind STREQUAL "qttest")
        set(headers ${ZORVAT_PCH_STD} ${ZORVAT_PCH_QT} <QTest> ${ZORVAT_PCH_TEST})
    else()
        message(FATAL_ERROR "zorvat_precompile: unknown kind ${kind}")
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# A test program compiled in batches of files: each batch parses its headers and instantiates its
# templates once. Files whose file-local names clash with a neighbour's keep their own unit
# (SKIP_UNITY_BUILD_INCLUSION).
function(zorvat_unity target batch)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${batch})
endfunction()

# Test programs are linked as position-dependent executables: with the sanitizers, a position-independent
# test program spends a large part of every start (and ctest starts one per test) on relocations.
function(zorvat_test_program target)
    target_link_options(${target} PRIVATE -no-pie)
endfunction()
