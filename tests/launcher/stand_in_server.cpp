// Stands for the server in the launcher's tests on Windows: runs a minute, unless ended first.
#include <chrono>
#include <thread>

int main() {
  std::this_thread::sleep_for(std::chrono::seconds(60));
}
