# DULBET_SANITIZE builds everything with AddressSanitizer (leak checking at exit
# included) and UndefinedBehaviorSanitizer. The ordinary build makes such a
# second tree itself, in <build>/asan, and runs the whole walk and the sound
# tests against it (tests/CMakeLists.txt).
option(DULBET_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
# DULBET_FUZZ makes the tree that the decoding fuzz target is built in (with
# clang; media/sound/helper/fuzz.cmake): everything instrumented for libFuzzer's
# coverage and checked by the same sanitizers.
option(DULBET_FUZZ "Build the decoding fuzz target (with clang)" OFF)

# The sanitizers' flags, for whatever is compiled with them (here, FFmpeg in
# the fuzz tree, and the decoding tests' sanitized run in any tree).
set(DULBET_SANITIZER_LINK_FLAGS -fsanitize=address,undefined)
set(DULBET_SANITIZER_FLAGS ${DULBET_SANITIZER_LINK_FLAGS} -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
if(DULBET_FUZZ)
  list(TRANSFORM DULBET_SANITIZER_FLAGS REPLACE "^-fsanitize=" "-fsanitize=fuzzer-no-link,")
endif()

if(DULBET_SANITIZE OR DULBET_FUZZ)
  add_compile_options(${DULBET_SANITIZER_FLAGS})
  add_link_options(${DULBET_SANITIZER_LINK_FLAGS})
endif()
if(DULBET_SANITIZE)
  # Assertions hold here, whatever the build type: this tree is where the
  # rules they state are worth a stop (the build types' -DNDEBUG comes first
  # on the command line, so this undoes it; the ordinary tree keeps it).
  add_compile_options(-UNDEBUG)
  # Such a tree is for the tests: its decode helper runs without the system
  # call filter. Installing it, or packaging it, stops here.
  install(CODE "message(FATAL_ERROR \"a sanitized build (DULBET_SANITIZE) is never installed or packaged\")")
endif()
