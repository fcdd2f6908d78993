# The FFmpeg that the decoding helper links, as the target dulbet_ffmpeg.
#
# By default the helper carries a small FFmpeg of its own: only the containers
# and decoders that recordings of words come in (ASF with the WMA decoders, and
# WAV with PCM), built static from the source package of FFmpeg that the
# distribution ships at the time. `apt-get source` fetches it by name and
# checks it against the archive's signed index; `dpkg-source -x` checks the
# tarballs against the source package and applies Debian's patches. Debian's
# shared FFmpeg brings about 130 libraries, and loading them made the title
# screen wait for the helper.
#
#   DULBET_SYSTEM_FFMPEG=ON    link the system's shared libraries instead
#   DULBET_FFMPEG_SOURCE=DIR   build the small FFmpeg from an unpacked source
#                              (offline builds; a Debian source package or a
#                              plain FFmpeg release)
#   DULBET_FFMPEG_PREFIX=DIR   use a small FFmpeg built by this project already
option(DULBET_SYSTEM_FFMPEG "Decode with the system's shared FFmpeg libraries" OFF)
set(DULBET_FFMPEG_SOURCE "" CACHE PATH "An unpacked source of FFmpeg to build instead of fetching Debian's")
set(DULBET_FFMPEG_PREFIX "" CACHE PATH "Where a small FFmpeg built by this project is installed already")

add_library(dulbet_ffmpeg INTERFACE IMPORTED GLOBAL)
if(DULBET_SYSTEM_FFMPEG)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
  target_link_libraries(dulbet_ffmpeg INTERFACE PkgConfig::FFMPEG)
  set(DULBET_FFMPEG_CHOICE -DDULBET_SYSTEM_FFMPEG=ON)
  return()
endif()

set(prefix ${DULBET_FFMPEG_PREFIX})
if(NOT prefix)
  set(prefix ${CMAKE_BINARY_DIR}/ffmpeg)
endif()
set(libs avformat avcodec swresample avutil)
list(TRANSFORM libs REPLACE "(.+)" "${prefix}/lib/lib\\1.a" OUTPUT_VARIABLE files)

if(NOT DULBET_FFMPEG_PREFIX)
  include(ExternalProject)
  # Under make, FFmpeg's make shares the jobs of the make that runs it.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(make "$(MAKE)")
  else()
    include(ProcessorCount)
    ProcessorCount(jobs)
    if(jobs EQUAL 0)
      set(jobs 2)
    endif()
    set(make make -j${jobs})
  endif()
  set(script ${CMAKE_CURRENT_LIST_DIR}/ffmpeg-small.sh)
  if(DULBET_FFMPEG_SOURCE)
    set(source ${DULBET_FFMPEG_SOURCE})
    set(fetch DOWNLOAD_COMMAND "")
  else()
    set(source ${CMAKE_BINARY_DIR}/ffmpeg-source)
    set(fetch DOWNLOAD_COMMAND sh ${script} fetch ${CMAKE_BINARY_DIR}/ffmpeg-downloads ${source})
  endif()
  set(build ${CMAKE_BINARY_DIR}/ffmpeg-build)
  # Hardened as the rest of the program is.
  set(cflags "-O2 -g -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fstack-clash-protection -fcf-protection")
  # With fixed paths, the build's own folders get fixed names too. They are
  # handed to make rather than to configure, which would keep them in the
  # configuration string that the library carries.
  set(maps "")
  if(DULBET_FIXED_PATHS)
    set(maps "ECFLAGS=-ffile-prefix-map=${source}=ffmpeg -ffile-prefix-map=${build}=ffmpeg-build")
  endif()
  # In the fuzz tree, FFmpeg is made by the same clang and instrumented as the
  # rest, so that the fuzzer sees and checks inside the readers and decoders.
  set(compiler "")
  if(DULBET_FUZZ)
    string(REGEX REPLACE "clang\\+\\+" "clang" cc "${CMAKE_CXX_COMPILER}")
    list(JOIN DULBET_SANITIZER_FLAGS " " sanitizers)
    string(APPEND cflags " ${sanitizers}")
    set(compiler --cc=${cc} --extra-ldflags=${DULBET_SANITIZER_LINK_FLAGS})
  endif()
  # Installed under a nominal prefix (it too is kept in the library) into the
  # build tree: ${prefix} is <build>/ffmpeg.
  ExternalProject_Add(ffmpeg_small
    ${fetch}
    SOURCE_DIR ${source}
    BINARY_DIR ${build}
    STAMP_DIR ${CMAKE_BINARY_DIR}/ffmpeg-stamp
    TMP_DIR ${CMAKE_BINARY_DIR}/ffmpeg-tmp
    CONFIGURE_COMMAND sh ${script} configure <SOURCE_DIR> --prefix=/ffmpeg
      --disable-everything --disable-autodetect --disable-programs --disable-doc --disable-network
      --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
      --enable-static --disable-shared --enable-pic --disable-x86asm
      --enable-swresample --enable-demuxer=asf,wav
      --enable-decoder=wmav1,wmav2,wmapro,pcm_u8,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le
      --extra-cflags=${cflags} ${compiler}
    BUILD_COMMAND ${make} ${maps}
    INSTALL_COMMAND ${make} install ${maps} DESTDIR=${CMAKE_BINARY_DIR}
    BUILD_BYPRODUCTS ${files}
    LOG_BUILD TRUE LOG_INSTALL TRUE LOG_OUTPUT_ON_FAILURE TRUE)
  # Whatever links the libraries waits for them.
  add_dependencies(dulbet_ffmpeg ffmpeg_small)
  # The unpacked source, for the package test's builds (no second download).
  set(DULBET_FFMPEG_SOURCE_DIR ${source})
endif()

file(MAKE_DIRECTORY ${prefix}/include)
find_package(Threads REQUIRED)
target_include_directories(dulbet_ffmpeg SYSTEM INTERFACE ${prefix}/include)
target_link_libraries(dulbet_ffmpeg INTERFACE ${files} m atomic Threads::Threads)
# What another tree of this source (the sanitized one, the fuzz one) is given
# to use the same.
set(DULBET_FFMPEG_CHOICE -DDULBET_FFMPEG_PREFIX=${prefix})
