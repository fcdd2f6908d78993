# The layer guard at work on the real headers of the sound (see
# CMakeLists.txt here): each way a lesson-side target could reach into the
# decoder helper stops the configure step with the guard's own words, and
# the same targets without it configure.
set(guard_refusals
  "links_helper|lesson \\(media\\) must not link decode \\(helper\\)"
  "lists_helper_header|lesson \\(media\\) must not list .*/media/sound/helper/decode\\.h: it belongs to the helper layer"
  "links_ffmpeg|lesson \\(media\\) must not link dulbet_ffmpeg \\(helper\\)"
  "includes_ffmpeg|#include <libavformat/avformat\\.h>: lesson \\(media\\) must not include this library")
foreach(row IN LISTS guard_refusals)
  string(REPLACE "|" ";" row "${row}")
  list(GET row 0 case)
  list(GET row 1 words)
  # CMake wraps a long message at its spaces.
  string(REPLACE " " "[ \n]+" expected "${words}")
  add_test(NAME layer_guard_refuses_${case}
    COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${CMAKE_BINARY_DIR}/guard-check/${case} -DCASE=${case})
  set_tests_properties(layer_guard_refuses_${case} PROPERTIES PASS_REGULAR_EXPRESSION "${expected}")
endforeach()
add_test(NAME layer_guard_accepts_both_sides_apart
  COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${CMAKE_BINARY_DIR}/guard-check/none -DCASE=none)
