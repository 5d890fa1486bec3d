// A child for the process tests. Modes:
//   report <file>      writes its arguments, folder, environment, standard input and open
//                      descriptors to <file>, one "key=value" line each
//   streams <n>        writes n bytes of 'o' to standard output and n of 'e' to standard error
//   exit <code>        ends with that exit code
//   sleep              waits until it is killed
//   ignore-term <file> ignores SIGTERM, then creates <file> and waits until it is killed
//   save-on-term <file> creates <file>.ready; on SIGTERM writes "saved" to <file> and ends with 0
//   family <file> <helper> <leader>
//                      starts a helper process (a fork of its own) and writes the helper's id
//                      to <file> once the helper's signal handling stands; <helper> is "plain"
//                      (ends by SIGTERM) or "stubborn" (ignores it); <leader> "stays" (waits
//                      until killed) or "leaves" (exits with 5, the helper left an orphan)
#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace {

int report(const char* path, int argc, char** argv) {
  FILE* out = std::fopen(path, "w");
  if (out == nullptr) return 2;
  for (int i = 0; i < argc; ++i) std::fprintf(out, "arg=%s\n", argv[i]);
  char cwd[4096] = {};
  if (getcwd(cwd, sizeof cwd) != nullptr) std::fprintf(out, "cwd=%s\n", cwd);
  for (char** e = environ; *e != nullptr; ++e) std::fprintf(out, "env=%s\n", *e);
  char byte = 0;
  const ssize_t n = read(0, &byte, 1);
  std::fprintf(out, "stdin_read=%zd\n", n);
  std::fflush(out);
  const int out_fd = fileno(out);
  DIR* fds = opendir("/proc/self/fd");
  const int dir_fd = fds != nullptr ? dirfd(fds) : -1;
  while (fds != nullptr) {
    const dirent* entry = readdir(fds);
    if (entry == nullptr) break;
    if (entry->d_name[0] == '.') continue;
    const int fd = std::atoi(entry->d_name);
    if (fd == dir_fd || fd == out_fd) continue;
    std::fprintf(out, "fd=%d\n", fd);
  }
  if (fds != nullptr) closedir(fds);
  std::fprintf(out, "end=1\n");
  std::fclose(out);
  std::fputs("to-stdout\n", stdout);
  std::fputs("to-stderr\n", stderr);
  return 0;
}

volatile sig_atomic_t g_term = 0;

void note_term(int) {
  g_term = 1;
}

bool touch(const std::string& path, const char* text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (f == nullptr) return false;
  std::fputs(text, f);
  return std::fclose(f) == 0;
}

int ignore_term(const char* ready) {
  signal(SIGTERM, SIG_IGN);
  if (!touch(ready, "")) return 2;
  for (;;) pause();
}

int save_on_term(const char* file) {
  struct sigaction on_term {};
  on_term.sa_handler = note_term;
  sigemptyset(&on_term.sa_mask);
  sigaction(SIGTERM, &on_term, nullptr);
  if (!touch(std::string(file) + ".ready", "")) return 2;
  while (g_term == 0) pause();
  return touch(file, "saved") ? 0 : 3;
}

bool write_id_file(const std::string& path, long long id) {
  const std::string partial = path + ".partial";
  if (!touch(partial, std::to_string(id).c_str())) return false;
  return std::rename(partial.c_str(), path.c_str()) == 0;  // never half a number to a reader
}

int family(const char* file, const char* helper, const char* leader) {
  const bool stubborn = std::strcmp(helper, "stubborn") == 0;
  int ready[2] = {-1, -1};
  if (pipe(ready) != 0) return 2;
  const pid_t child = fork();
  if (child < 0) return 2;
  if (child == 0) {
    close(ready[0]);
    if (stubborn) signal(SIGTERM, SIG_IGN);
    close(ready[1]);  // the signal handling stands
    for (;;) pause();
  }
  close(ready[1]);
  char byte = 0;
  (void)!read(ready[0], &byte, 1);
  close(ready[0]);
  if (!write_id_file(file, child)) return 3;
  if (std::strcmp(leader, "leaves") == 0) return 5;
  for (;;) pause();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::strcmp(argv[1], "report") == 0) return report(argv[2], argc, argv);
  if (argc >= 3 && std::strcmp(argv[1], "streams") == 0) {
    const long n = std::atol(argv[2]);
    for (long i = 0; i < n; ++i) {
      std::fputc('o', stdout);
      std::fputc('e', stderr);
    }
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "exit") == 0) return std::atoi(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "ignore-term") == 0) return ignore_term(argv[2]);
  if (argc >= 3 && std::strcmp(argv[1], "save-on-term") == 0) return save_on_term(argv[2]);
  if (argc >= 5 && std::strcmp(argv[1], "family") == 0) return family(argv[2], argv[3], argv[4]);
  if (argc >= 2 && std::strcmp(argv[1], "sleep") == 0) {
    for (;;) pause();
  }
  return 64;
}
