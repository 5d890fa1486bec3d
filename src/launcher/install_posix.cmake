# ---- install: the folder the launcher runs from --------------------------------------------
# <prefix>/quorvantelios                 the executable; its folder is the resource folder
# <prefix>/server/server.js              the application server (here: the example)
# <prefix>/web-extensions/*.so           the web-process extension, found beside the executable
# <prefix>/share/applications/...        the desktop entry, Exec pointing at the executable
# <prefix>/share/icons/hicolor/...       the application icons
# A Node.js runtime may be added as <prefix>/bin/node; without it "node" is taken from PATH.
install(TARGETS quorvantelios RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/server/server.js DESTINATION server)
install(TARGETS qv_shell_gtk_web_extension LIBRARY DESTINATION web-extensions)

foreach(size_and_file IN ITEMS "32x32|32x32.png" "128x128|128x128.png" "256x256|128x128@2x.png")
  string(REPLACE "|" ";" parts ${size_and_file})
  list(GET parts 0 size)
  list(GET parts 1 file)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/${file}
          DESTINATION share/icons/hicolor/${size}/apps RENAME quorvantelios.png)
endforeach()

# The entry names the executable by its absolute path, so it is written at install time, when
# the prefix (also one given to `cmake --install --prefix`) is known.
install(CODE "
  set(QV_INSTALLED_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/quorvantelios\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/quorvantelios.desktop.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/quorvantelios.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/quorvantelios.desktop\")
")
