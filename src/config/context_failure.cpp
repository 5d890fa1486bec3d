/*
 * Builds and throws the context-build failure. report joins the caller's file, line, column and
 * function with the cause into the what() text, and the constructor also keeps the bare cause and
 * location.
 */
#include "config/context_failure.h"

namespace qv::config {
namespace {

std::string report(std::string_view cause, const std::source_location& where) {
  std::string text = "failed to build the application context (called at ";
  text.append(where.file_name())
      .append(":")
      .append(std::to_string(where.line()))
      .append(":")
      .append(std::to_string(where.column()))
      .append(" in ")
      .append(where.function_name())
      .append("): ")
      .append(cause);
  return text;
}

}  // namespace

ContextBuildFailure::ContextBuildFailure(std::string_view cause, const std::source_location& where)
    : std::runtime_error(report(cause, where)), cause_(cause), where_(where) {}

void fail_context_build(std::string_view cause, const std::source_location& where) {
  throw ContextBuildFailure(cause, where);
}

}  // namespace qv::config
