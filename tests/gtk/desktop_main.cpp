// The desktop tests' entry: outside a private X session, runs itself again inside one
// (xvfb_session.py with a tray host and a session bus of its own, on which tray tests may start
// a StatusNotifierWatcher), so that every test process has its own X server.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Leaks that the sanitizer finds in the desktop libraries at exit (font caches, the script
// engine's process-wide tables) are theirs; ours are still reported.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libjavascriptcoregtk-4.1.so\n"
         "leak:libwebkit2gtk-4.1.so\n"
         "leak:libgtk-3.so\n"
         "leak:libgdk-3.so\n"
         "leak:libgobject-2.0.so\n"
         "leak:libglib-2.0.so\n"
         "leak:libpango-1.0.so\n"
         "leak:libpangoft2-1.0.so\n"
         "leak:libharfbuzz.so\n"
         "leak:libgio-2.0.so\n";
}

int main(int argc, char** argv) {
  setenv("QV_ARTIFACT_DIR", QV_DEFAULT_ARTIFACT_DIR, 0);
  bool listing = false;
  for (int i = 1; i < argc; ++i)
    listing = listing || std::strcmp(argv[i], "--gtest_list_tests") == 0;
  if (!listing && !std::getenv("QV_XVFB_SESSION")) {
    setenv("NO_AT_BRIDGE", "1", 1);  // no accessibility bus to wait for
    std::vector<std::string> args = {"python3", QV_XVFB_SESSION_SCRIPT, "--tray", "--dbus", "--"};
    for (int i = 0; i < argc; ++i) args.emplace_back(argv[i]);
    std::vector<char*> raw;
    for (auto& a : args) raw.push_back(a.data());
    raw.push_back(nullptr);
    execvp("python3", raw.data());
    perror("cannot start the X session");
    return 125;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
