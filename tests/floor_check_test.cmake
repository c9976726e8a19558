# Runs the floor check (CHECK) on a small tree (TREE) that breaks each of its rules, and
# fails unless it reports exactly those breaches.
cmake_minimum_required(VERSION 3.25)
execute_process(
  COMMAND ${CMAKE_COMMAND} -DTOP=${TREE} -DTABLE=${TREE}/architecture.md -P ${CHECK}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(report "${out}${err}")
message("${report}")
if(status EQUAL 0)
  message(FATAL_ERROR "the check passed a tree that breaks the floors")
endif()
set(expected
  "mid/upward.cpp:2: includes top/top.h (floor 2) from floor 1"
  "mid/escape.cpp:4: includes top/top.h (floor 2) from floor 1"
  "base/relative.cpp:1: includes ../top/top.h (floor 2) from floor 0"
  "base/paint.cpp:1: includes <curses.h>"
  "stray/lost.h:1: stands on no floor"
  "loose/loose.h:1: stands in no library's folder"
  "mid/reach.cpp:2: includes side/side.h of side_lib, which mid_lib does not link"
  "base/sibling.cpp:1: includes side/side.h of side_lib, which base_lib does not link"
  "top/peek.cpp:3: includes other.h; of its own folder, top/peek includes only its own header and top/top"
  "9 breach(es)")
set(unexpected "mid_test.cpp" "screen.cpp" "beside.cpp" "wide.cpp" "top/top.h:" "mid/mid.h:"
    "base/base.h:" "top/other.h:" "reach.cpp:1:" "escape.cpp:3:" "peek.cpp:1:" "peek.cpp:2:")
foreach(text IN LISTS expected)
  string(FIND "${report}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "missing from the report: ${text}")
  endif()
endforeach()
foreach(text IN LISTS unexpected)
  string(FIND "${report}" "${text}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "reported, but no breach: ${text}")
  endif()
endforeach()
