// The Windows texts of the platform layer: command lines as the C runtime splits them again,
// environment blocks, error messages and UTF-16 conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/io_error.h"
#include "platform/win/command_line.h"
#include "platform/win/environment_block.h"
#include "platform/win/wide_text.h"
#include "platform/win/windows_api.h"

// After <windows.h>, which it needs.
#include <shellapi.h>

namespace qv::platform {
namespace {

// The arguments that the system's own parser finds in a command line.
std::vector<std::wstring> split_as_the_system_does(const std::wstring& line) {
  int count = 0;
  // The array returned by the system belongs to the caller and is released with LocalFree.
  wchar_t** argv = ::CommandLineToArgvW(line.c_str(), &count);
  // The strings are copied out before the array is freed, because argv points into that block.
  std::vector<std::wstring> out(argv, argv + count);
  ::LocalFree(argv);
  return out;
}

// Every argument must survive being joined by command_line and split again by CommandLineToArgvW.
// The cases include empty arguments, embedded quotes, and backslashes before a quote or at the
// end; such backslashes must be doubled inside quotes or they would escape the closing quote.
// Characters like '%' or '|' must come through as they are.
TEST(CommandLine, EveryArgumentComesBackUnchanged) {
  const std::vector<std::wstring> args = {
      L"plain",
      L"",
      L"two words",
      L"tab\there",
      L"\"",
      L"\"quoted\"",
      L"a\\b",
      L"a\\\\b",
      L"trailing\\",
      L"trailing space \\",
      L"trailing two\\\\",
      L"a\\\"b",
      L"a\\\\\"b",
      L"\\\"",
      L"\\\\server\\share\\",
      L"%PATH% $HOME",
      L"a;b|c&d^e<f>g",
      L"caf\u00e9 \U0001F600",
      L"*?",
      L"new\nline",
      L"vertical\vtab",
  };
  const std::wstring program = L"C:\\Program Files\\app\\node.exe";
  auto line = win::command_line(program, args);
  ASSERT_TRUE(line);
  std::vector<std::wstring> expected = {program};
  expected.insert(expected.end(), args.begin(), args.end());
  const auto got = split_as_the_system_does(line.value());
  // On a count mismatch the built line is printed, since a misplaced quote shifts every later
  // argument.
  ASSERT_EQ(got.size(), expected.size()) << win::to_utf8(line.value());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(win::to_utf8(expected[i]));
    EXPECT_EQ(got[i], expected[i]);
  }
  // Arguments that need no quotes stay as they are.
  EXPECT_EQ(win::command_line(L"taskkill", {L"/F", L"/PID", L"4242"}).value(),
            L"\"taskkill\" /F /PID 4242");
}

// A quote or NUL in the program name gives "invalid program name", because the name goes inside
// quotes on its own. A NUL in an argument cannot pass through a NUL-terminated command line.
TEST(CommandLine, RefusesWhatCannotBePassed) {
  EXPECT_EQ(io_error_text(win::command_line(L"a\"b.exe", {}).error()), "invalid program name");
  EXPECT_EQ(io_error_text(win::command_line(std::wstring(L"a\0b", 3), {}).error()),
            "invalid program name");
  EXPECT_EQ(io_error_text(win::command_line(L"a.exe", {std::wstring(L"x\0y", 3)}).error()),
            "argument holds a NUL character");
}

// Reads a block of NUL-terminated entries, stopping at the empty entry that the final extra NUL
// forms.
std::vector<std::wstring> entries_of(const std::wstring& block) {
  std::vector<std::wstring> out;
  std::size_t start = 0;
  while (start < block.size() && block[start] != L'\0') {
    const std::size_t end = block.find(L'\0', start);
    out.push_back(block.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Names are matched without case, so "hostname=old" and "port=8080" are replaced and take the
// added spelling. "Port2" is a different name and stays. The block is sorted ignoring case, with
// "=C:" first and the accented name last. It ends in two NULs: the last entry's terminator plus
// the block's own.
TEST(EnvironmentBlock, AddedVariablesReplaceInheritedOnesWhateverTheirCase) {
  const std::vector<std::wstring> inherited = {
      L"=C:=C:\\work",        L"ALLUSERSPROFILE=C:\\ProgramData",
      L"hostname=old",        L"Path=C:\\Windows",
      L"port=8080",           L"Port2=keep",
      L"\u00e9t\u00e9=summer"};
  const std::vector<EnvVar> added = {
      {"PORT", "3000"}, {"HOSTNAME", "127.0.0.1"}, {"NODE_ENV", "production"}};
  auto block = win::environment_block(inherited, added);
  ASSERT_TRUE(block) << io_error_text(block.error());
  EXPECT_EQ(block->substr(block->size() - 2), std::wstring(L"\0\0", 2));
  // Sorted by name with case ignored, as Windows keeps its blocks; "=C:" first.
  EXPECT_EQ(
      entries_of(block.value()),
      (std::vector<std::wstring>{L"=C:=C:\\work", L"ALLUSERSPROFILE=C:\\ProgramData",
                                 L"HOSTNAME=127.0.0.1", L"NODE_ENV=production", L"Path=C:\\Windows",
                                 L"PORT=3000", L"Port2=keep", L"\u00e9t\u00e9=summer"}));
}

TEST(EnvironmentBlock, EmptyBlockAndRefusedVariables) {
  // With nothing inherited or added, the block is just the two terminating NULs.
  auto empty = win::environment_block({}, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value(), std::wstring(L"\0\0", 2));

  // Refused names: empty, containing '=', containing NUL, or starting with '=' like the drive
  // entries that only the system sets.
  const std::vector<EnvVar> bad_names = {
      {"", "x"}, {"A=B", "x"}, {std::string("A\0B", 3), "x"}, {"=C:", "x"}};
  for (const auto& var : bad_names) {
    SCOPED_TRACE(var.name);
    auto block = win::environment_block({L"A=1"}, {var});
    ASSERT_FALSE(block);
    EXPECT_EQ(io_error_text(block.error()), "invalid environment variable name");
  }
  auto nul_value = win::environment_block({}, {{"A", std::string("x\0y", 3)}});
  ASSERT_FALSE(nul_value);
  EXPECT_EQ(io_error_text(nul_value.error()), "environment variable value holds a NUL character");
  // An empty value is a value.
  EXPECT_EQ(entries_of(win::environment_block({}, {{"EMPTY", ""}}).value()),
            std::vector<std::wstring>{L"EMPTY="});
}

// current_environment reads the environment at the moment of the call. The variable is removed
// before the check so a failing assertion cannot leave it set.
TEST(EnvironmentBlock, CurrentEnvironmentIsTheProcesssOwn) {
  ASSERT_TRUE(::SetEnvironmentVariableW(L"QV_BLOCK_TEST", L"caf\u00e9"));
  const auto entries = win::current_environment();
  ::SetEnvironmentVariableW(L"QV_BLOCK_TEST", nullptr);
  EXPECT_NE(std::find(entries.begin(), entries.end(), L"QV_BLOCK_TEST=caf\u00e9"), entries.end());
}

// os_error_message must return a non-empty system text with no trailing CR, LF or space; a socket
// error code is checked too. io_error_text appends the decimal number.
TEST(IoErrorText, SystemMessageInUtf8WithTheNumber) {
  const int codes[] = {ERROR_FILE_NOT_FOUND, ERROR_ACCESS_DENIED, ERROR_SHARING_VIOLATION,
                       WSAECONNREFUSED};
  for (const int code : codes) {
    SCOPED_TRACE(code);
    const std::string message = os_error_message(code);
    ASSERT_FALSE(message.empty());
    EXPECT_NE(message.back(), '\n');
    EXPECT_NE(message.back(), '\r');
    EXPECT_NE(message.back(), ' ');
    EXPECT_EQ(io_error_text(IoError::from_os(code)),
              message + " (os error " + std::to_string(code) + ")");
  }
  // A number the system has no message for.
  EXPECT_EQ(io_error_text(IoError::from_os(0x3FFFFFF0)), "Unknown error (os error 1073741808)");
  EXPECT_EQ(io_error_text(IoError::own("program not found")), "program not found");
  ::SetLastError(ERROR_ACCESS_DENIED);
  // last_os_error reads the thread's last-error value, here the one just set.
  EXPECT_EQ(IoError::last_os_error(), IoError::from_os(ERROR_ACCESS_DENIED));
}

// Invalid UTF-8 becomes U+FFFD when widened, and a lone low surrogate becomes its UTF-8 bytes EF
// BF BD when narrowed.
TEST(WideText, ConvertsBothWaysAndRepairsWhatIsNotUnicode) {
  EXPECT_EQ(win::to_wide("caf\xC3\xA9 \xF0\x9F\x98\x80"), L"caf\u00e9 \U0001F600");
  EXPECT_EQ(win::to_wide("a\xFF"
                         "b"),
            L"a\uFFFDb");
  EXPECT_EQ(win::to_wide(""), L"");
  EXPECT_EQ(win::to_utf8(L"caf\u00e9 \U0001F600"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
  EXPECT_EQ(win::to_utf8(std::wstring{L'a', static_cast<wchar_t>(0xDC00)}), "a\xEF\xBF\xBD");
}

}  // namespace
}  // namespace qv::platform
