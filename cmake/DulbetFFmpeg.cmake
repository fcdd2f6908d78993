# The FFmpeg that the decoding helper links, as the target dulbet_ffmpeg (and,
# for the fuzz build, FFMPEG_INCLUDE_DIRS and FFMPEG_LINK_LIBRARIES).
#
# By default the helper carries a small FFmpeg of its own: only the containers
# and decoders that recordings of words come in (ASF with the WMA decoders, and
# WAV with PCM), built static from Debian's source of the release Debian 12
# ships, checked against its SHA-256 before it is unpacked. Debian's shared
# FFmpeg brings about 130 libraries, and loading them made the title screen wait
# for the helper. DULBET_SYSTEM_FFMPEG=ON links the system's shared libraries
# instead (no download); DULBET_FFMPEG_PREFIX uses one built already.
option(DULBET_SYSTEM_FFMPEG "Decode with the system's shared FFmpeg libraries" OFF)
set(DULBET_FFMPEG_PREFIX "" CACHE PATH "Where a small FFmpeg built by this project is installed already")

add_library(dulbet_ffmpeg INTERFACE IMPORTED GLOBAL)
if(DULBET_SYSTEM_FFMPEG)
  pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswresample libavutil)
  target_link_libraries(dulbet_ffmpeg INTERFACE PkgConfig::FFMPEG)
  set(DULBET_FFMPEG_FILES "")
  set(DULBET_FFMPEG_CHOICE -DDULBET_SYSTEM_FFMPEG=ON)
  function(dulbet_ffmpeg_built target)
  endfunction()
  return()
endif()

set(version 5.1.9)
set(prefix ${DULBET_FFMPEG_PREFIX})
if(NOT prefix)
  set(prefix ${CMAKE_BINARY_DIR}/ffmpeg)
endif()
set(DULBET_FFMPEG_FILES avformat avcodec swresample avutil)
list(TRANSFORM DULBET_FFMPEG_FILES REPLACE "(.+)" "${prefix}/lib/lib\\1.a")
if(NOT DULBET_FFMPEG_PREFIX)
  include(ExternalProject)
  include(ProcessorCount)
  ProcessorCount(jobs)
  if(jobs EQUAL 0)
    set(jobs 2)
  endif()
  # Hardened as the rest of the program is.
  set(cflags "-O2 -g -fstack-protector-strong -D_FORTIFY_SOURCE=2 -fstack-clash-protection -fcf-protection")
  ExternalProject_Add(ffmpeg_small
    URL http://deb.debian.org/debian/pool/main/f/ffmpeg/ffmpeg_${version}.orig.tar.xz
        http://deb.debian.org/debian-security/pool/updates/main/f/ffmpeg/ffmpeg_${version}.orig.tar.xz
    URL_HASH SHA256=d9b593bb2ba93d4b50f74177e0cdcd41747e708596367deed0c30348a71dd176
    DOWNLOAD_DIR ${CMAKE_BINARY_DIR}/downloads
    DOWNLOAD_EXTRACT_TIMESTAMP TRUE
    PREFIX ${CMAKE_BINARY_DIR}/ffmpeg-build
    CONFIGURE_COMMAND <SOURCE_DIR>/configure --prefix=${prefix}
      --disable-everything --disable-autodetect --disable-programs --disable-doc --disable-network
      --disable-avdevice --disable-avfilter --disable-swscale --disable-postproc
      --enable-static --disable-shared --enable-pic --disable-x86asm
      --enable-swresample --enable-demuxer=asf,wav
      --enable-decoder=wmav1,wmav2,wmapro,pcm_u8,pcm_s16le,pcm_s24le,pcm_s32le,pcm_f32le,pcm_f64le
      --extra-cflags=${cflags}
    BUILD_COMMAND make -j${jobs}
    INSTALL_COMMAND make install
    BUILD_BYPRODUCTS ${DULBET_FFMPEG_FILES}
    LOG_CONFIGURE TRUE LOG_BUILD TRUE LOG_INSTALL TRUE LOG_OUTPUT_ON_FAILURE TRUE)
endif()

file(MAKE_DIRECTORY ${prefix}/include)
find_package(Threads REQUIRED)
target_include_directories(dulbet_ffmpeg SYSTEM INTERFACE ${prefix}/include)
target_link_libraries(dulbet_ffmpeg INTERFACE ${DULBET_FFMPEG_FILES} m atomic Threads::Threads)
# Whatever compiles against it waits for it: dulbet_ffmpeg_built(<target>).
function(dulbet_ffmpeg_built target)
  if(TARGET ffmpeg_small)
    add_dependencies(${target} ffmpeg_small)
  endif()
endfunction()
# What another tree of this source (the sanitized one) is given to use the same.
set(DULBET_FFMPEG_CHOICE -DDULBET_FFMPEG_PREFIX=${prefix})
set(FFMPEG_INCLUDE_DIRS ${prefix}/include)
set(FFMPEG_LINK_LIBRARIES ${DULBET_FFMPEG_FILES} -lm -latomic -pthread)
