// A stand-in for the system's default handler of some URL schemes, registered in the test's Wine
// prefix as the "open" command of each (HKCR\<scheme>\shell\open\command = "<this>" "%1"). Each
// start appends one line to the file named by QV_STANDIN_HANDLER_RECORD: the number of
// arguments it got, a tab, and its arguments joined by tabs, in UTF-8. The launcher hands the
// address over with ShellExecuteW, so the environment it runs with reaches this program.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string utf8(const wchar_t* text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
  if (size <= 1) return {};
  std::string out(static_cast<std::size_t>(size - 1), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
  return out;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const wchar_t* record = _wgetenv(L"QV_STANDIN_HANDLER_RECORD");
  if (!record || !*record) return 2;
  std::string line = std::to_string(argc - 1);
  for (int i = 1; i < argc; ++i) line += "\t" + utf8(argv[i]);
  line += "\n";
  FILE* out = _wfopen(record, L"ab");
  if (!out) return 3;
  std::fwrite(line.data(), 1, line.size(), out);
  std::fclose(out);
  return 0;
}
