// A launcher stand-in for the child-life tests: starts the process probe through the platform
// layer from a thread that ends right after, writes the probe's id to the file given as first
// argument once the probe has outlived that thread, and waits until it is killed. The probe's
// arguments follow the file ("sleep" when there are none).
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include "platform/paths.h"
#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 64;
  std::optional<qv::platform::ChildProcess> child;
  // The start comes from a short-lived thread, as the launcher's start-up thread is.
  std::thread starter([&] {
    qv::platform::SpawnRequest request;
    request.program = qv::platform::current_exe_path().value().parent_path() / "qv_process_probe";
    request.args = {"sleep"};
    if (argc > 2) request.args.assign(argv + 2, argv + argc);
    auto started = qv::platform::spawn_process(request);
    if (started) child.emplace(std::move(started).value());
  });
  starter.join();
  if (!child) return 2;
  // A child bound to the starting thread would be killed as that thread ends, at once.
  if (child->wait_for(std::chrono::milliseconds(500))) return 4;
  const std::filesystem::path target(argv[1]);
  const std::filesystem::path partial = target.string() + ".partial";
  FILE* out = std::fopen(partial.c_str(), "w");
  if (out == nullptr) return 3;
  std::fprintf(out, "%lld\n", static_cast<long long>(child->id()));
  std::fclose(out);
  std::filesystem::rename(partial, target);  // the reader never sees half a number
  for (;;) pause();
}
