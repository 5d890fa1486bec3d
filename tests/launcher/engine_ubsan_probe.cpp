// Built with the undefined-behaviour sanitizer whatever the build type: shows that the
// suppressions the sanitized launcher runs with (e2e/ubsan.supp) let the script engine's own
// report through and nothing else.
//   engine_ubsan_probe engine     releases a script engine context, as the launcher's web
//                                 views do; the engine's shared pointers then reach this
//                                 program's instrumented copy of the shared-pointer release
//   engine_ubsan_probe own-fault  a member call through an object of the wrong type, in our code
#include <jsc/jsc.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace {

struct Base {
  virtual ~Base() = default;
  virtual int value() const { return 1; }
};
struct Derived : Base {
  int twice() const { return 2 * value(); }
};

int release_engine_context() {
  // Makes this program carry the shared-pointer release that the engine's calls then reach.
  const auto kept = std::make_shared<int>(2);
  JSCContext* context = jsc_context_new();
  JSCValue* sum = jsc_context_evaluate(context, "1 + 1", -1);
  const int result = jsc_value_to_int32(sum);
  g_object_unref(sum);
  g_object_unref(context);
  std::printf("engine context released: %d\n", result);
  return result == *kept ? 0 : 1;
}

int call_through_the_wrong_type() {
  Base base;
  Base* object = &base;
  // Undefined: `object` is no Derived.
  std::printf("%d\n", static_cast<Derived*>(object)->twice());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "engine") == 0) return release_engine_context();
  if (argc == 2 && std::strcmp(argv[1], "own-fault") == 0) return call_through_the_wrong_type();
  std::fprintf(stderr, "usage: engine_ubsan_probe engine|own-fault\n");
  return 2;
}
