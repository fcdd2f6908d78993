# The Pythons that the tests run. Python3_EXECUTABLE (the first python3 found)
# runs what needs only the standard library. The end-to-end harness speaks X
# through python-xlib and reads pictures with Pillow, and the accessibility
# test also reads the AT-SPI bus through GObject introspection: Debian installs
# these for its own Python only (python3-xlib, python3-pil, python3-gi,
# gir1.2-atspi-2.0), which may not be the first python3 on PATH.
#
# DULBET_E2E_PYTHON (the end-to-end tests) and DULBET_GI_PYTHON (the
# accessibility test, which drives the harness too, and the tests in GNOME's
# Wayland session, whose input goes through Mutter over D-Bus) are each the first python3
# on the search path (PATH, then the system's folders) that imports what it
# needs. A cached or given one is checked again and searched anew if it fails.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(dulbet_find_python var imports doc)
  set(candidates ${${var}} ${Python3_EXECUTABLE})
  set(folders $ENV{PATH})
  string(REPLACE ":" ";" folders "${folders}")
  # The system's folders: <prefix>/bin for each of CMake's system prefixes (/usr, /).
  list(TRANSFORM CMAKE_SYSTEM_PREFIX_PATH APPEND /bin OUTPUT_VARIABLE system_folders)
  foreach(folder IN LISTS folders system_folders)
    if(EXISTS ${folder}/python3)
      list(APPEND candidates ${folder}/python3)
    endif()
  endforeach()
  list(REMOVE_DUPLICATES candidates)
  foreach(python IN LISTS candidates)
    execute_process(COMMAND ${python} -c "${imports}" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(rc EQUAL 0)
      set(${var} ${python} CACHE FILEPATH "${doc}" FORCE)
      return()
    endif()
  endforeach()
  message(WARNING "No python3 imports what ${var} needs (${imports}): the tests that it runs will fail")
  set(${var} ${Python3_EXECUTABLE} CACHE FILEPATH "${doc}" FORCE)
endfunction()

set(harness_imports "import Xlib.display, Xlib.ext.xtest, PIL.Image")
dulbet_find_python(DULBET_E2E_PYTHON "${harness_imports}"
                   "A Python that imports python-xlib and Pillow (the end-to-end tests)")
dulbet_find_python(DULBET_GI_PYTHON
                   "${harness_imports}; import gi; gi.require_version('Atspi', '2.0'); from gi.repository import Atspi"
                   "A Python that imports python-xlib, Pillow and gi with Atspi (the accessibility test, GNOME's session)")
message(STATUS "Python for the tests: ${Python3_EXECUTABLE}; for the end-to-end tests: ${DULBET_E2E_PYTHON}; "
               "for the accessibility test: ${DULBET_GI_PYTHON}")
