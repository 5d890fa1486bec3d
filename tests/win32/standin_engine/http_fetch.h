#pragma once
// A page load from a server on this machine, as the engine would make it: one HTTP/1.1 GET over
// a real TCP connection to 127.0.0.1, following redirects on the same server.

#include <string>
#include <vector>

namespace qv::standin {

struct FetchResult {
  bool connected = false;
  int status = 0;
  std::string content_type;
  std::string body;
  std::string error;  // why there is no answer
  std::string final_url;
};

// `url` must be http://127.0.0.1:<port>/..., http://localhost:<port>/... or a name under
// localhost (http://a.localhost:<port>/...), which the engine sends to 127.0.0.1 without asking
// any resolver; anything else is refused without a connection (this machine has no other
// network).
FetchResult fetch_local_page(const std::string& url);

// Whether fetch_local_page can load `url`.
bool is_local_server_url(const std::string& url);

}  // namespace qv::standin
