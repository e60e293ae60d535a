#pragma once

// Owners that give a kernel object back when they go out of scope, so that
// objects acquired one after another are released in the reverse order on
// every way out.

#include <utility>

#include "kernel/kernel.h"

namespace quorlin::kernel {

class ScopedHandle {
 public:
  ScopedHandle(Kernel& kernel, Handle handle) : kernel_(kernel), handle_(handle) {}
  ScopedHandle(const ScopedHandle&) = delete;
  ScopedHandle& operator=(const ScopedHandle&) = delete;
  ~ScopedHandle() { kernel_.close(handle_); }

  Handle get() const { return handle_; }

 private:
  Kernel& kernel_;
  Handle handle_;
};

class ScopedView {
 public:
  ScopedView(Kernel& kernel, View view) : kernel_(kernel), view_(view) {}
  ScopedView(const ScopedView&) = delete;
  ScopedView& operator=(const ScopedView&) = delete;
  ~ScopedView() { kernel_.unmap_view(view_); }

  View get() const { return view_; }

 private:
  Kernel& kernel_;
  View view_;
};

}  // namespace quorlin::kernel
