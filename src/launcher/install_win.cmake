# ---- install: the folder the launcher runs from, and the installer packs ------------------
# <prefix>/quorvantelios.exe             the executable; its folder is the resource folder
# <prefix>/server/server.js              the application server (here: the example)
# <prefix>/bin/node.exe                  Node.js for Windows, fetched at install time
# <prefix>/icons/...                     the application icons
# The executable is linked statically and finds the WebView2 runtime itself: nothing else is
# needed beside it.
install(TARGETS quorvantelios RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/examples/server/server.js DESTINATION server)
install(FILES ${PROJECT_SOURCE_DIR}/icons/icon.ico ${PROJECT_SOURCE_DIR}/icons/32x32.png
              ${PROJECT_SOURCE_DIR}/icons/128x128.png ${PROJECT_SOURCE_DIR}/icons/128x128@2x.png
        DESTINATION icons)

# The runtime is not kept in the repository: tools/fetch-node-win.sh brings the pinned version
# from the npm registry (cached) and checks it. Off leaves bin\ out; the launcher then looks for
# node.exe on PATH.
option(QV_INSTALL_NODE_WIN "Install Node.js for Windows as bin/node.exe" ON)
if(QV_INSTALL_NODE_WIN)
  install(CODE "
    set(qv_bin \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin\")
    message(STATUS \"Installing: \${qv_bin}/node.exe\")
    execute_process(COMMAND bash \"${PROJECT_SOURCE_DIR}/tools/fetch-node-win.sh\" \"\${qv_bin}\"
                    RESULT_VARIABLE qv_fetch_status)
    if(NOT qv_fetch_status EQUAL 0)
      message(FATAL_ERROR \"tools/fetch-node-win.sh could not provide bin/node.exe\")
    endif()
  ")
endif()
