# The Python that the tests run: Python3_EXECUTABLE, the first python3 found.
# The accessibility test reads the AT-SPI bus through GObject introspection,
# which Debian installs for its own Python only: DULBET_GI_PYTHON is the first
# python3 on the search path (PATH, then the system's folders) that imports
# gi with Atspi.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

if(NOT DULBET_GI_PYTHON)
  set(candidates ${Python3_EXECUTABLE})
  set(folders $ENV{PATH})
  string(REPLACE ":" ";" folders "${folders}")
  foreach(folder IN LISTS folders CMAKE_SYSTEM_PROGRAM_PATH)
    if(EXISTS ${folder}/python3)
      list(APPEND candidates ${folder}/python3)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  foreach(python IN LISTS candidates)
    execute_process(COMMAND ${python} -c "import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"
                    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(DULBET_GI_PYTHON ${python} CACHE FILEPATH "A Python that imports gi with Atspi (the accessibility test)")
      break()
    endif()
  endforeach()
  if(NOT DULBET_GI_PYTHON)
    message(WARNING "No python3 imports gi with Atspi (python3-gi, gir1.2-atspi-2.0): the accessibility test will fail")
    set(DULBET_GI_PYTHON ${Python3_EXECUTABLE})
  endif()
endif()
message(STATUS "Python for the tests: ${Python3_EXECUTABLE}; for the accessibility test: ${DULBET_GI_PYTHON}")
