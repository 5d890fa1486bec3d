#pragma once
// The scripts the stand-in engine can carry out instead of evaluating JavaScript: the forms the
// launcher sends to change the page (go to an address, reload, write a whole document). Any
// other script is only recorded.

#include <string>
#include <string_view>

namespace qv::standin {

struct ScriptEffect {
  enum class Kind { Unknown, Navigate, Reload, WriteDocument };
  Kind kind = Kind::Unknown;
  std::string text;  // Navigate: the address; WriteDocument: the document (UTF-8)
};

// Recognised, with or without "window." and a final ";":
//   location.replace(S)  location.assign(S)  location.href = S  location = S
//   location.reload()
//   document.open(); document.write(S); document.close();
// where S is one JavaScript string literal ('...' or "..." with the usual escapes).
ScriptEffect script_effect(std::string_view script);

}  // namespace qv::standin
