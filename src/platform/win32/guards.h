// Small owners of native handles and COM memory, so that every exit path releases them.
#pragma once

#include <windows.h>

#include <utility>

namespace platform::win32 {

// One owner type per release function: Traits::Invalid is the empty value, Traits::Close frees.
template <typename Traits>
class Guard {
 public:
  using Handle = typename Traits::Handle;
  Guard() = default;
  explicit Guard(Handle handle) : handle_(handle) {}
  ~Guard() { Reset(); }
  Guard(Guard&& other) noexcept : handle_(other.Release()) {}
  Guard& operator=(Guard&& other) noexcept {
    if (this != &other) Reset(other.Release());
    return *this;
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

  Handle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != Traits::Invalid(); }
  Handle Release() { return std::exchange(handle_, Traits::Invalid()); }
  void Reset(Handle handle = Traits::Invalid()) {
    if (handle_ != Traits::Invalid()) Traits::Close(handle_);
    handle_ = handle;
  }

 private:
  Handle handle_ = Traits::Invalid();
};

struct FileTraits {  // CreateFileW gives INVALID_HANDLE_VALUE on failure, not null
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::CloseHandle(h); }
};
using FileGuard = Guard<FileTraits>;

struct FindTraits {
  using Handle = HANDLE;
  static Handle Invalid() { return INVALID_HANDLE_VALUE; }
  static void Close(Handle h) { ::FindClose(h); }
};
using FindGuard = Guard<FindTraits>;

struct WindowTraits {
  using Handle = HWND;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) {
    if (::IsWindow(h)) ::DestroyWindow(h);
  }
};
using WindowGuard = Guard<WindowTraits>;

struct FontTraits {
  using Handle = HFONT;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DeleteObject(h); }
};
using FontGuard = Guard<FontTraits>;

struct MenuTraits {  // only for a menu not yet attached; an attached menu dies with its window
  using Handle = HMENU;
  static Handle Invalid() { return nullptr; }
  static void Close(Handle h) { ::DestroyMenu(h); }
};
using MenuGuard = Guard<MenuTraits>;

}  // namespace platform::win32
