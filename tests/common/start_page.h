#pragma once
// The start page as its lines are meant to be, kept apart from frontend-dist/ so that the file,
// the embedded stream and this table check one another.

#include <string>
#include <string_view>

namespace qv::test {

inline std::string expected_start_page() {
  constexpr std::string_view kLines[] = {
      "<!DOCTYPE html>",
      "<html lang=\"en\">",
      "<head>",
      "<meta charset=\"UTF-8\">",
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1.0\">",
      "<title>Quorvantelios \xE2\x80\x94 Starting...</title>",
      "<style>",
      "  *, *::before, *::after { box-sizing: border-box; margin: 0; padding: 0; }",
      "  body {",
      "    background: #0f172a;",
      "    color: #e2e8f0;",
      "    display: flex;",
      "    align-items: center;",
      "    justify-content: center;",
      "    height: 100vh;",
      "    font-family: -apple-system, BlinkMacSystemFont, 'Segoe UI', sans-serif;",
      "  }",
      "  .container { text-align: center; }",
      "  .logo { font-size: 2rem; font-weight: 700; color: #6366f1; margin-bottom: 1rem; }",
      "  .tagline { font-size: 0.9rem; color: #94a3b8; margin-bottom: 2rem; }",
      "  .spinner {",
      "    width: 40px; height: 40px; border: 3px solid #1e293b;",
      "    border-top-color: #6366f1; border-radius: 50%;",
      "    animation: spin 0.8s linear infinite; margin: 0 auto 1rem;",
      "  }",
      "  @keyframes spin { to { transform: rotate(360deg); } }",
      "  .status { font-size: 0.85rem; color: #64748b; }",
      "</style>",
      "</head>",
      "<body>",
      "  <div class=\"container\">",
      "    <div class=\"logo\">Quorvantelios</div>",
      "    <div class=\"tagline\">GST Billing &amp; Accounting</div>",
      "    <div class=\"spinner\"></div>",
      "    <div class=\"status\" id=\"status\">Starting application server...</div>",
      "  </div>",
      "</body>",
      "</html>",
  };
  std::string page;
  for (const auto line : kLines) {
    page += line;
    page += "\r\n";
  }
  return page;
}

}  // namespace qv::test
