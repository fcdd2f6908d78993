# What the build itself holds the source to: the layers, the warnings, and a
# lesson core free of any window system.
#
# Layers, lowest first. A target may link, and so include from, its own layer
# and the layers its layer lists:
#   app        -> screens, view, media, core
#   screens    -> core
#   view       -> core                       (framework/qt)
#   media      -> wire, core                 (pictures; media/sound, the lesson's side of the sound)
#   crosscheck -> media, helper, wire, core  (tests and tools that hold the lesson's side of the
#                                             decoder's pipe against the helper's own code)
#   helper     -> wire, core                 (media/sound/helper: the decoder helper, a process of its own)
#   wire       -> nothing                    (media/sound/wire: what crosses the pipe between the two)
#   core       -> nothing                    (framework/core)
set(DULBET_LAYERS app screens view media crosscheck helper wire core)
set(DULBET_LAYER_BELOW_app screens view media core)
set(DULBET_LAYER_BELOW_screens core)
set(DULBET_LAYER_BELOW_view core)
set(DULBET_LAYER_BELOW_media wire core)
set(DULBET_LAYER_BELOW_crosscheck media helper wire core)
set(DULBET_LAYER_BELOW_helper wire core)
set(DULBET_LAYER_BELOW_wire "")
set(DULBET_LAYER_BELOW_core "")

# What belongs to one layer alone: only its own targets, and those of the
# layers that list it, may list a file from its folders among their sources,
# link its libraries from outside, or include those libraries' headers. So a
# process boundary is a folder: a lesson-side target that names a helper
# header, or FFmpeg, stops the configure step.
#   DULBET_LAYER_FOLDERS_<layer>    folders, from the top of the source tree
#   DULBET_LAYER_LIBRARIES_<layer>  targets defined outside the layers
#   DULBET_LAYER_INCLUDES_<layer>   a pattern for the start of their headers' paths
set(DULBET_LAYER_FOLDERS_helper media/sound/helper)
set(DULBET_LAYER_LIBRARIES_helper dulbet_ffmpeg)
set(DULBET_LAYER_INCLUDES_helper "lib(av|sw)[a-z]*/")
set(DULBET_LAYER_FOLDERS_wire media/sound/wire)
# The folders are named from the source tree this file belongs to.
cmake_path(GET CMAKE_CURRENT_LIST_DIR PARENT_PATH DULBET_GUARDED_TREE)

# One set of warnings for every target of ours. CI turns them into errors.
option(DULBET_WERROR "Treat compiler warnings as errors" OFF)
add_library(dulbet_warnings INTERFACE)
target_compile_options(dulbet_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion
  -Wnon-virtual-dtor -Woverloaded-virtual -Wcast-qual -Wformat=2
  # The layout tables name only the fields a row sets; the rest keep their defaults.
  -Wno-missing-field-initializers)
# At -O3 (Release), GCC 12 reports two known false positives inside libstdc++'s
# std::string that -O2 does not show: a string member of a layout row "maybe
# used uninitialized", and a "restrict" overlap in "text" + string. The sure
# cases, -Wuninitialized among them, stay on.
target_compile_options(dulbet_warnings INTERFACE
  "$<$<AND:$<CXX_COMPILER_ID:GNU>,$<VERSION_LESS:$<CXX_COMPILER_VERSION>,13>,$<CONFIG:Release>>:-Wno-maybe-uninitialized;-Wno-restrict>")
# Not -Wsign-conversion: with the standard containers' unsigned sizes it flags
# every index computed from a difference, which is noise rather than faults.
if(DULBET_WERROR)
  target_compile_options(dulbet_warnings INTERFACE -Werror)
endif()

# dulbet_layer(<target> <layer>)
# Puts a target of ours in its layer. The target gets our warnings and an
# include root of its own under build/include/<target>/ that holds only the
# headers listed among its sources, at their usual paths ("framework/core/
# sound.h"). Nothing else of the source tree is on any include path, so a
# header resolves only through a target that is linked, and linking upwards
# stops the configure step: an include from a layer above cannot compile.
function(dulbet_layer target layer)
  if(NOT layer IN_LIST DULBET_LAYERS)
    message(FATAL_ERROR "dulbet_layer(${target}): unknown layer ${layer}; one of ${DULBET_LAYERS}")
  endif()
  set_property(TARGET ${target} PROPERTY DULBET_LAYER ${layer})
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    set(scope INTERFACE)
  else()
    set(scope PUBLIC)
    target_link_libraries(${target} PRIVATE dulbet_warnings)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_BINARY_DIR}/include/${target})
  set_property(GLOBAL APPEND PROPERTY DULBET_LAYERED_TARGETS ${target})
endfunction()

# Fills each layered target's include root with links to its headers.
function(_dulbet_publish_headers target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  get_target_property(dir ${target} SOURCE_DIR)
  get_target_property(sources ${target} SOURCES)
  if(NOT sources)
    get_target_property(sources ${target} INTERFACE_SOURCES)
  endif()
  foreach(s IN LISTS sources)
    if(NOT s MATCHES "\\.h$" OR s MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${abs} NORMALIZE inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${abs} NORMALIZE built)
    if(NOT inside OR built)
      continue()
    endif()
    cmake_path(RELATIVE_PATH abs BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE rel)
    cmake_path(GET rel PARENT_PATH reldir)
    file(MAKE_DIRECTORY ${root}/${reldir})
    file(CREATE_LINK ${abs} ${root}/${rel} SYMBOLIC)
  endforeach()
endfunction()

# Every target defined in a directory and below.
function(_dulbet_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    _dulbet_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The layer that owns the file at `path` by DULBET_LAYER_FOLDERS_*, or "".
function(_dulbet_owner path out)
  set(owner "")
  foreach(layer IN LISTS DULBET_LAYERS)
    foreach(folder IN LISTS DULBET_LAYER_FOLDERS_${layer})
      cmake_path(ABSOLUTE_PATH folder BASE_DIRECTORY ${DULBET_GUARDED_TREE} NORMALIZE OUTPUT_VARIABLE abs)
      cmake_path(IS_PREFIX abs ${path} NORMALIZE inside)
      if(inside)
        set(owner ${layer})
      endif()
    endforeach()
  endforeach()
  set(${out} ${owner} PARENT_SCOPE)
endfunction()

# A target links only within the layers it may reach.
function(_dulbet_check_links t layer allowed)
  get_target_property(libs ${t} LINK_LIBRARIES)
  get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
  foreach(l IN LISTS libs ilibs)
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
    if(TARGET "${l}")
      get_target_property(other ${l} DULBET_LAYER)
      if(other AND NOT other IN_LIST allowed)
        message(FATAL_ERROR "${t} (${layer}) must not link ${l} (${other}): dependencies point downwards only")
      endif()
    endif()
  endforeach()
endfunction()

# A target reaches into the source tree by no include path of its own.
function(_dulbet_check_include_dirs t)
  get_target_property(dirs ${t} INCLUDE_DIRECTORIES)
  get_target_property(idirs ${t} INTERFACE_INCLUDE_DIRECTORIES)
  foreach(d IN LISTS dirs idirs)
    if(d MATCHES "NOTFOUND$")
      continue()
    endif()
    string(REGEX REPLACE "^\\$<BUILD_INTERFACE:(.*)>$" "\\1" d "${d}")
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${d}" NORMALIZE inside)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR "${d}" NORMALIZE built)
    if(inside AND NOT built)
      message(FATAL_ERROR "${t} puts ${d} on its include path: headers come from the linked targets' include roots")
    endif()
  endforeach()
  get_target_property(dir ${t} SOURCE_DIR)
  get_directory_property(current DIRECTORY ${dir} DEFINITION CMAKE_INCLUDE_CURRENT_DIR)
  if(current)
    message(FATAL_ERROR "${dir}: CMAKE_INCLUDE_CURRENT_DIR would put the source tree on ${t}'s include path")
  endif()
endfunction()

# A target's sources come from folders it may reach, and include neither by a
# path that climbs out of their folder (which would reach any layer) nor the
# headers of a library that belongs to a layer it may not reach.
function(_dulbet_check_sources t layer allowed)
  get_target_property(dir ${t} SOURCE_DIR)
  get_target_property(own ${t} SOURCES)
  get_target_property(passed ${t} INTERFACE_SOURCES)
  set(sources "")
  foreach(s IN LISTS own passed)
    if(NOT s MATCHES "NOTFOUND$")
      list(APPEND sources ${s})
    endif()
  endforeach()
  set(forbidden "")
  foreach(other IN LISTS DULBET_LAYERS)
    if(DULBET_LAYER_INCLUDES_${other} AND NOT other IN_LIST allowed)
      list(APPEND forbidden "${DULBET_LAYER_INCLUDES_${other}}")
    endif()
  endforeach()
  list(JOIN forbidden "|" forbidden)
  foreach(s IN LISTS sources)
    if(s MATCHES "\\$<")
      continue()
    endif()
    cmake_path(ABSOLUTE_PATH s BASE_DIRECTORY ${dir} NORMALIZE OUTPUT_VARIABLE abs)
    _dulbet_owner(${abs} owner)
    if(owner AND NOT owner IN_LIST allowed)
      message(FATAL_ERROR "${t} (${layer}) must not list ${abs}: it belongs to the ${owner} layer")
    endif()
    if(NOT s MATCHES "\\.(h|cpp)$" OR NOT EXISTS ${abs})
      continue()
    endif()
    file(STRINGS ${abs} climbs REGEX "^[ \t]*#[ \t]*include[ \t]*\"\\.\\./")
    if(climbs)
      message(FATAL_ERROR "${abs}: ${climbs}: include by the path from the project root")
    endif()
    if(forbidden)
      file(STRINGS ${abs} reaches REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"](${forbidden})")
      if(reaches)
        message(FATAL_ERROR "${abs}: ${reaches}: ${t} (${layer}) must not include this library")
      endif()
    endif()
  endforeach()
endfunction()

# Checked once everything is defined, so that a later link cannot slip past:
# every compiled target of ours has a layer, links only downwards, takes our
# warnings, reaches into the source tree by no include path of its own, and
# touches nothing that belongs to a layer it may not reach.
function(dulbet_check_layers)
  foreach(layer IN LISTS DULBET_LAYERS)
    foreach(lib IN LISTS DULBET_LAYER_LIBRARIES_${layer})
      if(TARGET ${lib})
        set_property(TARGET ${lib} PROPERTY DULBET_LAYER ${layer})
      endif()
    endforeach()
  endforeach()
  _dulbet_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "UTILITY" OR t STREQUAL "dulbet_warnings" OR t MATCHES "_resources_[0-9]+$")
      continue()
    endif()
    get_target_property(layer ${t} DULBET_LAYER)
    if(NOT layer)
      message(FATAL_ERROR "${t} has no layer: call dulbet_layer(${t} <layer>) where it is defined")
    endif()
    set(allowed ${layer} ${DULBET_LAYER_BELOW_${layer}})
    _dulbet_check_links(${t} ${layer} "${allowed}")
    _dulbet_check_include_dirs(${t})
    _dulbet_check_sources(${t} ${layer} "${allowed}")
    _dulbet_publish_headers(${t})
  endforeach()
endfunction()

# The lesson core must stay free of any window system. This walks a target's
# link closure at configure time and stops the build if a Qt GUI module sneaks in.
function(dulbet_forbid_gui target)
  set(seen "")
  set(todo ${target})
  while(todo)
    list(POP_FRONT todo t)
    if(t IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${t})
    if(t MATCHES "^Qt6?::(Gui|Widgets|OpenGL|OpenGLWidgets|Multimedia|MultimediaWidgets|Quick)")
      message(FATAL_ERROR "${target} must not link ${t}: the lesson core runs without a window system")
    endif()
    if(TARGET ${t})
      get_target_property(libs ${t} LINK_LIBRARIES)
      get_target_property(ilibs ${t} INTERFACE_LINK_LIBRARIES)
      foreach(l IN LISTS libs ilibs)
        if(l AND NOT l MATCHES "NOTFOUND$")
          string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" l "${l}")
          list(APPEND todo ${l})
        endif()
      endforeach()
    endif()
  endwhile()
endfunction()
