# dulbet as a desktop application: desktop entry, AppStream metainfo, icons,
# manual page, changelog and copyright, and a Debian package made with
# `cpack -G DEB` in the build folder. The checks of all of these run in ctest.

# The project has no web site and no mailbox of its own, so the metainfo names
# neither a home page nor screenshots. A package still needs a maintainer
# address: it is on the reserved top-level domain .invalid, which nobody can
# register. A distributor sets their own.
set(DULBET_CONTACT "dulbet@dulbet.invalid" CACHE STRING "The package maintainer's mail address")

set(_pkg_src ${PROJECT_SOURCE_DIR}/packaging)
set(_pkg_out ${CMAKE_BINARY_DIR}/packaging)
set(DULBET_DESKTOP_FILE ${_pkg_out}/${DULBET_APP_ID}.desktop)
set(DULBET_METAINFO_FILE ${_pkg_out}/${DULBET_APP_ID}.metainfo.xml)

# The metainfo is written for the AppStream of the system it is built on, as
# the package is. AppStream 1.0 (Debian 13) names the developer in a
# <developer> block and calls <developer_name> deprecated; AppStream 0.16
# (Debian 12) reads only <developer_name> and knows no <developer>. The source
# keeps <developer_name>, which both releases' xgettext extract.
find_program(DULBET_APPSTREAMCLI appstreamcli)
set(DULBET_APPSTREAM_VERSION 1.0)
if(DULBET_APPSTREAMCLI)
  execute_process(COMMAND ${DULBET_APPSTREAMCLI} --version OUTPUT_VARIABLE _as_said ERROR_QUIET)
  string(REGEX MATCH "[0-9]+\\.[0-9]+(\\.[0-9]+)?" DULBET_APPSTREAM_VERSION "${_as_said}")
endif()
file(READ ${_pkg_src}/dulbet.metainfo.xml.in _metainfo)
if(DULBET_APPSTREAM_VERSION VERSION_GREATER_EQUAL 1.0)
  string(REGEX REPLACE "<developer_name>([^<]*)</developer_name>"
    "<developer id=\"org.dulbet\">\n    <name>\\1</name>\n  </developer>" _metainfo "${_metainfo}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pkg_src}/dulbet.metainfo.xml.in)

# The desktop entry and the metainfo get their translations merged in at
# build time (Translations.cmake).
configure_file(${_pkg_src}/dulbet.desktop.in ${_pkg_out}/untranslated/${DULBET_APP_ID}.desktop @ONLY)
file(CONFIGURE OUTPUT ${_pkg_out}/untranslated/${DULBET_APP_ID}.metainfo.xml CONTENT "${_metainfo}" @ONLY)

# No home page: AppStream 1.0.2 and later warn of it (url-homepage-missing),
# and let exactly that finding be lowered "in case a component really doesn't
# have an active homepage" (its validator's list of findings that may be). Where
# this appstreamcli reports it, the checks lower it to an info and accept it and
# nothing else (tests/package/appstream_check.py), and the package tells lintian,
# which runs appstreamcli unchanged. AppStream 0.16 (Debian 12) has no such
# finding and refuses to lower one it does not know.
set(DULBET_APPSTREAM_OVERRIDES "")
if(DULBET_APPSTREAMCLI)
  execute_process(COMMAND ${DULBET_APPSTREAMCLI} validate --no-net --override=url-homepage-missing=info
                          ${_pkg_out}/untranslated/${DULBET_APP_ID}.metainfo.xml
    OUTPUT_VARIABLE _as_said ERROR_QUIET)
  if(_as_said MATCHES "(^|\n)I: [^\n]*: url-homepage-missing")
    set(DULBET_APPSTREAM_OVERRIDES --override=url-homepage-missing=info)
  endif()
endif()
configure_file(${_pkg_src}/dulbet.6.in ${_pkg_out}/dulbet.6 @ONLY)
include(${PROJECT_SOURCE_DIR}/cmake/Translations.cmake)
# The copyright file names pictures such as star@2x.png: only the one
# placeholder is replaced.
file(READ ${_pkg_src}/copyright.in _copyright)
string(REPLACE "@DULBET_CONTACT@" "${DULBET_CONTACT}" _copyright "${_copyright}")
file(CONFIGURE OUTPUT ${_pkg_out}/copyright CONTENT "${_copyright}" @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_pkg_src}/copyright.in)

# Debian keeps manual pages and changelogs compressed, without time stamps.
foreach(pair "dulbet.6;${_pkg_out}/dulbet.6" "changelog;${_pkg_src}/changelog")
  list(GET pair 0 name)
  list(GET pair 1 source)
  add_custom_command(OUTPUT ${_pkg_out}/${name}.gz
    COMMAND gzip -9nc ${source} > ${_pkg_out}/${name}.gz
    DEPENDS ${source} VERBATIM)
  list(APPEND _pkg_compressed ${_pkg_out}/${name}.gz)
endforeach()
add_custom_target(dulbet_packaging_files ALL DEPENDS ${_pkg_compressed})

install(FILES ${DULBET_DESKTOP_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${DULBET_METAINFO_FILE} DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PROJECT_SOURCE_DIR}/media/pictures/dulbet.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps RENAME ${DULBET_APP_ID}.svg)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/media/pictures/icons/dulbet-${size}.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps RENAME ${DULBET_APP_ID}.png)
endforeach()
install(FILES ${_pkg_out}/dulbet.6.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${_pkg_out}/changelog.gz ${_pkg_out}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# lintian's overrides, each with its reason: the decoder's own FFmpeg, and the
# missing home page where AppStream reports it (above).
set(_overrides "")
if(NOT DULBET_SYSTEM_FFMPEG)
  file(READ ${_pkg_src}/lintian-overrides _overrides)
endif()
if(DULBET_APPSTREAM_OVERRIDES)
  file(READ ${_pkg_src}/lintian-overrides.no-homepage _more)
  string(APPEND _overrides "${_more}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
  ${_pkg_src}/lintian-overrides ${_pkg_src}/lintian-overrides.no-homepage)
if(_overrides)
  file(CONFIGURE OUTPUT ${_pkg_out}/lintian-overrides CONTENT "${_overrides}" @ONLY)
  install(FILES ${_pkg_out}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME dulbet)
endif()

# --- the Debian package ---
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME dulbet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The dulbet developers")
set(CPACK_PACKAGE_CONTACT "The dulbet developers <${DULBET_CONTACT}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "first lesson in Esperanto for beginners")
set(CPACK_PACKAGE_DESCRIPTION
  "dulbet leads one beginner through a first lesson in Esperanto in seventeen
small screens: nine animal pictures with a sentence to read and a word to
listen to, two picture quizzes, two yes-or-no questions and three exercises in
which the learner builds sentences from word pieces.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What dpkg-shlibdeps cannot see: the X11 platform's companions (libqt6gui6
# only recommends them), Carlito, which stands in for Calibri, and the sound
# output's libpulse, opened at run time.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins, fonts-crosextra-carlito, libpulse0")
# The words are heard through a sound server; without one the lesson runs silent.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "pipewire-pulse | pulseaudio")
include(CPack)

if(BUILD_TESTING)
  # Both validators say "validation was successful" with hints left; none may
  # be left, but the one finding appstream_check.py accepts, with its reason.
  add_test(NAME metainfo_validates
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package/appstream_check.py
            ${DULBET_APPSTREAMCLI} validate --pedantic --no-net --explain ${DULBET_APPSTREAM_OVERRIDES}
            ${DULBET_METAINFO_FILE})
  add_test(NAME desktop_entry_validates COMMAND desktop-file-validate ${DULBET_DESKTOP_FILE})
  set_tests_properties(desktop_entry_validates PROPERTIES
    FAIL_REGULAR_EXPRESSION "^[EWIP]: |error:|warning:|hint:")
  set_tests_properties(metainfo_validates desktop_entry_validates PROPERTIES LABELS package)
  add_test(NAME debian_package
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package/check_package.py ${CMAKE_BINARY_DIR}
            --appstreamcli=${DULBET_APPSTREAMCLI} ${DULBET_APPSTREAM_OVERRIDES})
  set_tests_properties(debian_package PROPERTIES LABELS package TIMEOUT 600)
  # The package installs into a fresh minimal system of this release, from the
  # archive this system's apt names, runs there, and purges without a trace.
  # As root (it makes the system); 77 where it cannot.
  add_test(NAME package_install_purge
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package/check_install_purge.py ${CMAKE_BINARY_DIR})
  set_tests_properties(package_install_purge PROPERTIES LABELS package TIMEOUT 1800 SKIP_RETURN_CODE 77)
  # Two package builds of this source, in two folders at two times, with the
  # default generator, give the same package. Alone, as it builds everything
  # twice.
  add_test(NAME package_reproducible
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/package/check_reproducible.py
            ${PROJECT_SOURCE_DIR} ${DULBET_FFMPEG_SOURCE_DIR})
  set_tests_properties(package_reproducible PROPERTIES LABELS package RUN_SERIAL TRUE TIMEOUT 1800)
endif()
