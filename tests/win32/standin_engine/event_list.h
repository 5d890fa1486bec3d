#pragma once
// The handlers registered for one event: added and removed by token, raised in the order added.
// Raising works on a copy, so a handler may remove itself (or another) while it runs.

#include <cstdint>
#include <utility>
#include <vector>

#include "shell/win32/com_ref.h"
#include "shell/win32/webview2_abi.h"

namespace qv::standin {

template <class Handler>
class EventList {
 public:
  HRESULT add(Handler* handler, shell::win32::EventRegistrationToken* token) {
    if (!handler || !token) return E_POINTER;
    token->value = ++last_token_;
    items_.emplace_back(token->value, shell::win32::ComRef<Handler>::retain(handler));
    return S_OK;
  }
  HRESULT remove(shell::win32::EventRegistrationToken token) {
    std::erase_if(items_, [&](const auto& item) { return item.first == token.value; });
    return S_OK;
  }
  template <class... Args>
  void raise(Args... args) const {
    const auto copy = items_;
    for (const auto& item : copy) item.second->Invoke(args...);
  }
  bool empty() const { return items_.empty(); }
  void clear() { items_.clear(); }

 private:
  std::vector<std::pair<std::int64_t, shell::win32::ComRef<Handler>>> items_;
  std::int64_t last_token_ = 0;
};

}  // namespace qv::standin
