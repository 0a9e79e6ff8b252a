#pragma once
// The three services a run needs from its host. Each is optional: with none
// installed a run still works and simply shows nothing.
//
//   nanosecondNotice  shown before each nanosecond of run(cycles, 1); blocks
//                     until the user acknowledges it.
//   warningNotice     shown once at the end of a cycle that left events
//                     pending; blocks until acknowledged.
//   eventList         replaces the whole Event Manager list with these lines,
//                     in order; called after every simulated nanosecond.
//
// The texts and lines are views into buffers owned by the Processor: valid
// only during the call.

#include <functional>
#include <span>
#include <string_view>

namespace velatrix {

struct HostServices {
    std::function<void(std::string_view text)> nanosecondNotice;
    std::function<void(std::string_view text)> warningNotice;
    std::function<void(std::span<const std::string_view> lines)> eventList;
};

}  // namespace velatrix
