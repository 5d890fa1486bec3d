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

# Every size that menus, docks and launchers ask the theme for, so that none is scaled up.
foreach(size IN ITEMS 16 24 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/icons/hicolor/${size}x${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME quorvantelios.png)
endforeach()

# The entry names the executable by its absolute path, so it is written at install time, when
# the prefix (also one given to `cmake --install --prefix`) is known.
install(CODE "
  set(QV_INSTALLED_EXECUTABLE \"\${CMAKE_INSTALL_PREFIX}/quorvantelios\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/quorvantelios.desktop.in\"
                 \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/quorvantelios.desktop\" @ONLY)
  message(STATUS \"Installing: \$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/share/applications/quorvantelios.desktop\")
")
