# The decoding fuzz target (tests/decode_fuzz.cpp), a libFuzzer build made with
# clang in a tree of its own, <build>/fuzz, from the same source with the same
# include roots and warnings; the tests build that tree and run the target for
# a bounded time. See the README for longer runs.
find_program(DULBET_CLANGXX NAMES clang++-19 clang++-14 clang++)
if(NOT DULBET_CLANGXX)
  message(STATUS "clang++ not found: the decoding fuzz test is left out")
  return()
endif()

set(fuzz_tree ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_work ${fuzz_tree}/findings)
# Seeds: the nine recordings, and the corpus kept in the repository (found
# inputs, minimised, and every input that once failed).
set(fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz-corpus)
set(fuzz_seeds ${PROJECT_SOURCE_DIR}/media/vezir)

# The fuzz tree builds its own FFmpeg, instrumented, from the source this tree
# fetched; where this tree uses an FFmpeg built elsewhere, so does the fuzz tree
# (and the fuzzer sees only the decoder's own code).
set(fuzz_ffmpeg ${DULBET_FFMPEG_CHOICE})
if(DULBET_FFMPEG_SOURCE_DIR)
  set(fuzz_ffmpeg -DDULBET_FFMPEG_SOURCE=${DULBET_FFMPEG_SOURCE_DIR})
endif()
add_test(NAME decode_fuzz_build
  COMMAND ${CMAKE_COMMAND} -DKIND=fuzz -DSOURCE=${PROJECT_SOURCE_DIR} -DBINARY=${fuzz_tree}
          "-DGENERATOR=${CMAKE_GENERATOR}" "-DCOMPILER=${DULBET_CLANGXX}" "-DFFMPEG=${fuzz_ffmpeg}"
          -DWERROR=${DULBET_WERROR} -P ${PROJECT_SOURCE_DIR}/cmake/build-tree.cmake)
set_tests_properties(decode_fuzz_build PROPERTIES FIXTURES_SETUP fuzz LABELS fuzz TIMEOUT 900)

# New inputs go to a scratch folder in the fuzz tree; the corpus in the
# source tree is only read. Findings land in build/fuzz/findings/.
add_test(NAME decode_fuzz
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          sh -c "mkdir -p \"$1/scratch\" && exec \"$0\" -max_total_time=60 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=\"$1/\" \"$1/scratch\" \"$2\" \"$3\""
          ${fuzz_tree}/bin/dulbet_decode_fuzz ${fuzz_work} ${fuzz_corpus} ${fuzz_seeds})
set_tests_properties(decode_fuzz PROPERTIES FIXTURES_REQUIRED fuzz LABELS fuzz TIMEOUT 240)
