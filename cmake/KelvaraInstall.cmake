# What `cmake --install` lays out under the prefix:
#   bin/kelvara-piano                         the program
#   share/kelvara/                            its read-only data: the help page
#                                             and a sample styles.cfg, found by
#                                             the program at <bin>/../share/kelvara
#   share/applications/APP_ID.desktop         the desktop's menu entry
#   share/icons/hicolor/scalable/apps/        the entry's icon
#   share/metainfo/APP_ID.metainfo.xml        what software centres show
#   share/man/man1/kelvara-piano.1.gz         the manual page
#   share/doc/kelvara-piano/                  copyright and changelog
# (APP_ID is KELVARA_APP_ID.) The user's options are kept in the user's
# configuration folder whenever the program's own folder is not writable, as
# under a system prefix.
#
# `cpack -G DEB` in a release build makes kelvara-piano_VERSION_amd64.deb of
# the same files under /usr.
#
# On Windows everything sits in one folder, as the program looks for it
# beside itself, and `cpack` makes kelvara-piano-VERSION-win64.zip of it with
# the licence and a short read-me. The built-in synthesiser's SoundFont goes
# into SoundFont/ with its own licence: a separate work (GPL-2) taken from
# Debian's timgm6mb-soundfont package, not part of the program.
if(WIN32)
  install(TARGETS kelvara-piano RUNTIME DESTINATION .)
  install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/assets/runtime/ DESTINATION .)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/windows/README.txt DESTINATION .)
  set(KELVARA_WINDOWS_SOUNDFONT /usr/share/sounds/sf2/TimGM6mb.sf2 CACHE FILEPATH
    "The General MIDI SoundFont the Windows zip carries (Debian's timgm6mb-soundfont)")
  set(KELVARA_WINDOWS_SOUNDFONT_COPYRIGHT /usr/share/doc/timgm6mb-soundfont/copyright CACHE FILEPATH
    "Its copyright file")
  set(KELVARA_GPL2_TEXT /usr/share/common-licenses/GPL-2 CACHE FILEPATH "The GPL version 2, which it is under")
  if(EXISTS ${KELVARA_WINDOWS_SOUNDFONT} AND EXISTS ${KELVARA_WINDOWS_SOUNDFONT_COPYRIGHT}
     AND EXISTS ${KELVARA_GPL2_TEXT})
    install(FILES ${KELVARA_WINDOWS_SOUNDFONT} DESTINATION SoundFont RENAME TimGM6mb.sf2)
    install(FILES ${KELVARA_WINDOWS_SOUNDFONT_COPYRIGHT} DESTINATION SoundFont RENAME COPYRIGHT.txt)
    install(FILES ${KELVARA_GPL2_TEXT} DESTINATION SoundFont RENAME GPL-2.txt)
    install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/windows/SoundFont-README.txt DESTINATION SoundFont
      RENAME README.txt)
  else()
    message(WARNING "No ${KELVARA_WINDOWS_SOUNDFONT} with its copyright: the zip will carry no SoundFont and the "
      "built-in synthesiser will not be listed (install timgm6mb-soundfont: ./scripts/deps.sh test)")
  endif()

  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME kelvara-piano)
  set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
  set(CPACK_PACKAGE_FILE_NAME kelvara-piano-${PROJECT_VERSION}-win64)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
  return()
endif()

install(TARGETS kelvara-piano RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/assets/runtime/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvara)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/desktop/kelvara-piano.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications RENAME ${KELVARA_APP_ID}.desktop)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/assets/desktop/kelvara-piano.metainfo.xml.in
               ${CMAKE_BINARY_DIR}/${KELVARA_APP_ID}.metainfo.xml @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/${KELVARA_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/desktop/kelvara-piano.svg
        DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)

# The manual page and the changelog carry the version and are installed
# compressed, without a name or time stamp in the gzip header, as Debian
# wants them.
find_program(KELVARA_GZIP gzip REQUIRED)
set(_package_docs ${CMAKE_BINARY_DIR}/package-docs)
set(VERSION ${PROJECT_VERSION})
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/assets/man/kelvara-piano.1 ${_package_docs}/kelvara-piano.1 @ONLY)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/assets/package/changelog.in ${_package_docs}/changelog @ONLY)
add_custom_command(
  OUTPUT ${_package_docs}/kelvara-piano.1.gz ${_package_docs}/changelog.gz
  COMMAND ${KELVARA_GZIP} -9nkf kelvara-piano.1 changelog
  DEPENDS ${_package_docs}/kelvara-piano.1 ${_package_docs}/changelog
  WORKING_DIRECTORY ${_package_docs})
add_custom_target(kelvara-package-docs DEPENDS ${_package_docs}/kelvara-piano.1.gz ${_package_docs}/changelog.gz)
# Built with the program, so installing after building the program alone
# finds them.
add_dependencies(kelvara-piano kelvara-package-docs)
install(FILES ${_package_docs}/kelvara-piano.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${_package_docs}/changelog.gz ${CMAKE_CURRENT_SOURCE_DIR}/assets/package/copyright
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kelvara-piano)

# ============================================================== Debian package

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kelvara-piano)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Kelvara")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "virtual piano keyboard for MIDI")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "A drawn 73-key piano played with two rows of the computer keyboard and with
the mouse. The notes sound on the built-in General MIDI synthesiser
(FluidSynth), on any ALSA sequencer port or JACK MIDI input, or on the
program's own JACK or ALSA port that other programs connect to. Instruments,
sustain, volume and transposition are chosen on the panel around the keys.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kelvara maintainers <maintainers@kelvara.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The libraries the program links come from dpkg-shlibdeps. SDL2 and
# FluidSynth are opened at run time (dlopen), which it cannot see, and the
# Tahoma-metric font is a file the program opens by its path.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libsdl2-2.0-0, libfluidsynth3, fonts-wine")
# Without it the built-in synthesiser is silent unless KELVARA_SOUNDFONT
# names another SoundFont.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fluid-soundfont-gm")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "jackd2")
include(CPack)
