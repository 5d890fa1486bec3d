#include "shell/gtk/download_presses.h"

#include <utility>

namespace qv::shell::gtk {

bool DownloadPresses::take() {
  const bool pressed = presses_.take();  // used up by the first download too
  return std::exchange(first_, false) || pressed;
}

}  // namespace qv::shell::gtk
