#pragma once
// Owning handles for GLib/GObject values, so that every reference the backend takes is released
// on every path.

#include <glib-object.h>

#include <utility>

namespace qv::shell::gtk {

// One strong reference to a GObject (or a subclass). Adopts a reference it is given; `retain`
// takes a new one.
template <class T>
class GObjectRef {
 public:
  GObjectRef() = default;
  static GObjectRef adopt(T* object) { return GObjectRef(object); }
  static GObjectRef retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectRef(object);
  }
  GObjectRef(const GObjectRef& other) : object_(other.object_) {
    if (object_) g_object_ref(object_);
  }
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~GObjectRef() {
    if (object_) g_object_unref(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }
  void reset() { *this = GObjectRef(); }

 private:
  explicit GObjectRef(T* object) : object_(object) {}
  T* object_ = nullptr;
};

// A text that GLib allocated and the caller must g_free.
class GText {
 public:
  explicit GText(gchar* text) : text_(text) {}
  GText(const GText&) = delete;
  GText& operator=(const GText&) = delete;
  ~GText() { g_free(text_); }
  const gchar* get() const { return text_; }
  explicit operator bool() const { return text_ != nullptr; }

 private:
  gchar* text_;
};

// A GError that an out-parameter may fill.
class GErrorSlot {
 public:
  GErrorSlot() = default;
  GErrorSlot(const GErrorSlot&) = delete;
  GErrorSlot& operator=(const GErrorSlot&) = delete;
  ~GErrorSlot() {
    if (error_) g_error_free(error_);
  }
  GError** out() { return &error_; }
  const char* message() const { return error_ ? error_->message : ""; }
  explicit operator bool() const { return error_ != nullptr; }

 private:
  GError* error_ = nullptr;
};

// A GVariant reference; sinks a floating one.
class GVariantRef {
 public:
  explicit GVariantRef(GVariant* value) : value_(value ? g_variant_ref_sink(value) : nullptr) {}
  // Takes over a full reference (a D-Bus reply, a value that g_variant_get gave with '@').
  static GVariantRef adopt(GVariant* value) { return GVariantRef(value, Adopted{}); }
  GVariantRef(const GVariantRef&) = delete;
  GVariantRef& operator=(const GVariantRef&) = delete;
  ~GVariantRef() {
    if (value_) g_variant_unref(value_);
  }
  GVariant* get() const { return value_; }

 private:
  struct Adopted {};
  GVariantRef(GVariant* value, Adopted) : value_(value) {}
  GVariant* value_;
};

}  // namespace qv::shell::gtk
