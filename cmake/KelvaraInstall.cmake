# What `cmake --install` lays out under the prefix:
#   bin/kelvara-piano                         the program
#   share/kelvara/                            its read-only data: the help page
#                                             and a sample styles.cfg, found by
#                                             the program at <bin>/../share/kelvara
#   share/applications/kelvara-piano.desktop  the desktop's menu entry
#   share/icons/hicolor/scalable/apps/        the entry's icon
# The user's options are kept in the user's configuration folder whenever the
# program's own folder is not writable, as under a system prefix.
install(TARGETS kelvara-piano RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/assets/runtime/ DESTINATION ${CMAKE_INSTALL_DATADIR}/kelvara)
if(NOT WIN32)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/desktop/kelvara-piano.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/assets/desktop/kelvara-piano.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
