#include "platform/win/command_line.h"

namespace qv::platform::win {
namespace {

bool needs_quotes(std::wstring_view arg) {
  return arg.empty() || arg.find_first_of(L" \t\n\v\"") != std::wstring_view::npos;
}

// Backslashes are literal except in front of a quotation mark, where each pair gives one
// backslash and an odd one makes the mark literal.
void append_quoted(std::wstring& out, std::wstring_view arg) {
  if (!needs_quotes(arg)) {
    out.append(arg);
    return;
  }
  out.push_back(L'"');
  std::size_t backslashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    backslashes = 0;
    out.push_back(c);
  }
  // Doubled, so that the closing mark stays a closing mark.
  out.append(backslashes * 2, L'\\');
  out.push_back(L'"');
}

}  // namespace

Result<std::wstring, IoError> command_line(std::wstring_view program,
                                           const std::vector<std::wstring>& args) {
  // The program name is split by simpler rules: quotes only, no backslash escapes.
  if (program.find_first_of(std::wstring_view(L"\"\0", 2)) != std::wstring_view::npos) {
    return Unexpected{IoError::own("invalid program name")};
  }
  std::wstring out = L"\"";
  out.append(program);
  out.push_back(L'"');
  for (const std::wstring& arg : args) {
    if (arg.find(L'\0') != std::wstring::npos) {
      return Unexpected{IoError::own("argument holds a NUL character")};
    }
    out.push_back(L' ');
    append_quoted(out, arg);
  }
  return out;
}

}  // namespace qv::platform::win
