// What the window-layer tests of every backend read from the event queue, read the same way
// whatever raised the events: Win32 messages under Wine or GTK signals on a private display.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "platform/platform.h"

namespace test_support {

// The sources of the control events WaitForEvent gives until the CloseEvent. The caller has
// asked the window to close behind whatever is queued, so the CloseEvent must come.
inline std::vector<int64_t> ControlSourcesUntilClose() {
  std::vector<int64_t> sources;
  for (int i = 0; i < 100; ++i) {
    const int64_t kind = platform::WaitForEvent();
    if (kind == platform::kCloseEvent) return sources;
    if (kind == platform::kControlEvent) sources.push_back(platform::EventSource());
  }
  ADD_FAILURE() << "no CloseEvent";
  return sources;
}

struct ExpectedEvent {
  int64_t Kind = 0;
  int64_t Source = 0;
};

// The next events WaitForEvent gives are exactly these, kind and source, in this order.
inline void ExpectNextEvents(std::initializer_list<ExpectedEvent> events) {
  for (const ExpectedEvent& expected : events) {
    EXPECT_EQ(platform::WaitForEvent(), expected.Kind);
    EXPECT_EQ(platform::EventSource(), expected.Source);
  }
}

}  // namespace test_support
