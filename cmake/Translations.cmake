# The desktop entry, the AppStream metainfo and the manual page in every
# language of DULBET_LANGUAGES (packaging/po/LINGUAS), from gettext catalogues:
#   packaging/po/<lang>.po   the menu entry and the software centre's listing,
#                            merged with msgfmt --desktop and msgfmt --xml;
#   packaging/man/<lang>.po  the manual page, translated with po4a.
# `cmake --build build --target update_translations` brings both templates (and
# the program's .ts files) up to date with the sources and merges them into
# every catalogue. Included by Packaging.cmake with the untranslated desktop
# entry and metainfo made, and DULBET_DESKTOP_FILE / DULBET_METAINFO_FILE to make.

find_program(DULBET_XGETTEXT xgettext REQUIRED)
find_program(DULBET_MSGMERGE msgmerge REQUIRED)
find_program(DULBET_MSGFMT msgfmt REQUIRED)
find_program(DULBET_PO4A po4a REQUIRED)

set(_l10n_po ${PROJECT_SOURCE_DIR}/packaging/po)
set(_l10n_man ${PROJECT_SOURCE_DIR}/packaging/man)
set(_l10n_desktop_pos "")
set(_l10n_man_pos "")
foreach(lang IN LISTS DULBET_LANGUAGES)
  list(APPEND _l10n_desktop_pos ${_l10n_po}/${lang}.po)
  list(APPEND _l10n_man_pos ${_l10n_man}/${lang}.po)
endforeach()

# The menu entry's texts are its GenericName, Comment and Keywords; its Name,
# like the metainfo's <name translate="no">, is the program's and stays.
set(DULBET_XGETTEXT_COMMAND ${DULBET_XGETTEXT} --from-code=UTF-8 --package-name=dulbet
  --msgid-bugs-address=${DULBET_CONTACT} --add-comments --no-location
  -k --keyword=GenericName --keyword=Comment --keyword=Keywords)
set(_l10n_desktop_sources ${_pkg_src}/dulbet.desktop.in ${_pkg_src}/dulbet.metainfo.xml.in)

# Both files with every language's texts merged in: msgfmt's mode, the file.
foreach(pair "desktop;${DULBET_DESKTOP_FILE}" "xml;${DULBET_METAINFO_FILE}")
  list(GET pair 0 mode)
  list(GET pair 1 merged)
  get_filename_component(name ${merged} NAME)
  add_custom_command(OUTPUT ${merged}
    COMMAND ${DULBET_MSGFMT} --${mode} --template=${_pkg_out}/untranslated/${name} -d ${_l10n_po} -o ${merged}
    DEPENDS ${_pkg_out}/untranslated/${name} ${_l10n_desktop_pos} ${_l10n_po}/LINGUAS VERBATIM)
endforeach()
set(_l10n_outputs ${DULBET_DESKTOP_FILE} ${DULBET_METAINFO_FILE})

# The manual page in each language, as Debian keeps it: man/<lang>/man6/dulbet.6.gz.
# po4a keeps no translation that leaves a paragraph untranslated.
set(_l10n_pages "")
set(_l10n_manuals "")
set(_l10n_compress "")
set(_l10n_man_dirs "")
foreach(lang IN LISTS DULBET_LANGUAGES)
  set(page ${_pkg_out}/man/${lang}/dulbet.6)
  list(APPEND _l10n_man_dirs ${_pkg_out}/man/${lang})
  list(APPEND _l10n_pages ${page}.in)
  list(APPEND _l10n_compress
    COMMAND sed -e s/@PROJECT_VERSION@/${PROJECT_VERSION}/g ${page}.in > ${page}
    COMMAND gzip -9nf ${page})
  list(APPEND _l10n_manuals ${page}.gz)
  install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/${lang}/man6)
endforeach()
# make, unlike Ninja, makes no folder for a command's outputs.
add_custom_command(OUTPUT ${_l10n_pages} ${_l10n_manuals}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${_l10n_man_dirs}
  COMMAND ${DULBET_PO4A} --no-update --keep 100 --srcdir ${_l10n_man} --destdir ${_pkg_out}/man
          ${_l10n_man}/po4a.cfg
  ${_l10n_compress}
  DEPENDS ${_pkg_src}/dulbet.6.in ${_l10n_man_pos} ${_l10n_man}/po4a.cfg VERBATIM)
add_custom_target(dulbet_translated_files ALL DEPENDS ${_l10n_outputs} ${_l10n_manuals})

# The templates from the sources, merged into every catalogue.
set(_l10n_merge "")
foreach(po IN LISTS _l10n_desktop_pos)
  list(APPEND _l10n_merge COMMAND ${DULBET_MSGMERGE} --quiet --update --backup=none --no-location ${po} ${_l10n_po}/dulbet.pot)
endforeach()
add_custom_target(dulbet_update_po
  COMMAND ${DULBET_XGETTEXT_COMMAND} -o ${CMAKE_CURRENT_BINARY_DIR}/dulbet.pot ${_l10n_desktop_sources}
  COMMAND ${CMAKE_COMMAND} -DNEW=${CMAKE_CURRENT_BINARY_DIR}/dulbet.pot -DPOT=${_l10n_po}/dulbet.pot
          -P ${PROJECT_SOURCE_DIR}/cmake/KeepPotDate.cmake
  ${_l10n_merge}
  COMMAND ${CMAKE_COMMAND} -E chdir ${_l10n_man}
          ${DULBET_PO4A} --no-translations --msgmerge-opt=--no-location --porefs=none po4a.cfg
  VERBATIM)
if(NOT TARGET update_translations)
  add_custom_target(update_translations)
endif()
add_dependencies(update_translations dulbet_update_po)

if(BUILD_TESTING)
  # Every catalogue translates every text of its sources, as they are now:
  # lrelease, msgfmt and po4a-translate find nothing unfinished or missing.
  add_test(NAME translations_complete
    COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tests/translations/check_translations.py
            --source ${PROJECT_SOURCE_DIR} --languages "${DULBET_LANGUAGES}"
            --lupdate $<TARGET_FILE:Qt6::lupdate> --lrelease $<TARGET_FILE:Qt6::lrelease>
            "--lupdate-options=${DULBET_LUPDATE_OPTIONS}" --qt-sources "${DULBET_TRANSLATED_SOURCES}"
            "--xgettext=${DULBET_XGETTEXT_COMMAND}" --msgmerge ${DULBET_MSGMERGE} --msgfmt ${DULBET_MSGFMT}
            --po4a ${DULBET_PO4A})
  set_tests_properties(translations_complete PROPERTIES LABELS "package;translations")
endif()
