// A stand-in for "netstat -ano -p TCP" in the end-to-end tests. Wine's netstat lists no
// listening sockets and no process ids, so the launcher's port clean-up would find nothing to
// end there. This program prints what Windows prints for one listener on 127.0.0.1:3000: the
// process id is read from the file named by QV_STANDIN_NETSTAT_PID_FILE (a test's leftover
// server writes its own id there). No file, or an empty one: no listener is listed.

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
  std::printf("\r\nActive Connections\r\n\r\n");
  std::printf("  Proto  Local Address          Foreign Address        State           PID\r\n");
  const char* pid_file = std::getenv("QV_STANDIN_NETSTAT_PID_FILE");
  std::string pid;
  if (pid_file) {
    std::ifstream in(pid_file);
    std::getline(in, pid);
  }
  while (!pid.empty() && (pid.back() == '\r' || pid.back() == ' ')) pid.pop_back();
  if (!pid.empty()) {
    std::printf("  TCP    127.0.0.1:3000         0.0.0.0:0              LISTENING       %s\r\n",
                pid.c_str());
  }
  std::printf("  TCP    0.0.0.0:135            0.0.0.0:0              LISTENING       4\r\n");
  return 0;
}
