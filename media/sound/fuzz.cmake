# A libFuzzer build of the decoding (tests/decode_fuzz.cpp), made with clang
# whatever compiler builds the rest, and a bounded run of it as a test.
# See the README for longer runs.
find_program(DULBET_CLANGXX NAMES clang++-14 clang++)
if(NOT DULBET_CLANGXX)
  message(STATUS "clang++ not found: the decoding fuzz test is left out")
  return()
endif()

set(fuzz_dir ${CMAKE_BINARY_DIR}/fuzz)
set(fuzz_exe ${fuzz_dir}/dulbet_decode_fuzz)
# Seeds: the nine recordings, and the corpus kept in the repository (found
# inputs, minimised, and every input that once failed).
set(fuzz_corpus ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz-corpus)
set(fuzz_seeds ${PROJECT_SOURCE_DIR}/media/vezir)
set(fuzz_sources ${CMAKE_CURRENT_SOURCE_DIR}/tests/decode_fuzz.cpp ${CMAKE_CURRENT_SOURCE_DIR}/decode.cpp)
list(TRANSFORM FFMPEG_INCLUDE_DIRS PREPEND -I OUTPUT_VARIABLE fuzz_includes)
add_custom_command(OUTPUT ${fuzz_exe}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${fuzz_dir}
  COMMAND ${DULBET_CLANGXX} -std=c++20 -g -O1 -fno-omit-frame-pointer
          -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
          -I${PROJECT_SOURCE_DIR} ${fuzz_includes} ${fuzz_sources} ${FFMPEG_LINK_LIBRARIES} -o ${fuzz_exe}
  DEPENDS ${fuzz_sources} ${DULBET_FFMPEG_FILES} ${CMAKE_CURRENT_SOURCE_DIR}/decode.h ${PROJECT_SOURCE_DIR}/framework/core/sound.h
  COMMENT "Building the decoding fuzz target with ${DULBET_CLANGXX}"
  VERBATIM)
add_custom_target(dulbet_decode_fuzz ALL DEPENDS ${fuzz_exe})

# New inputs go to a scratch folder in the build tree; the corpus in the
# source tree is only read. Findings land in build/fuzz/.
add_test(NAME decode_fuzz
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
          sh -c "mkdir -p \"$1/scratch\" && exec \"$0\" -max_total_time=60 -timeout=20 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=\"$1/\" \"$1/scratch\" \"$2\" \"$3\""
          ${fuzz_exe} ${fuzz_dir} ${fuzz_corpus} ${fuzz_seeds})
set_tests_properties(decode_fuzz PROPERTIES LABELS fuzz TIMEOUT 240)
