#pragma once
// CacheTrace: every cache access of a run as one line of text, for other
// tools. An observer that reads, at each clock edge, the record each cache
// published for the cycle that edge ended (components/Cache.h):
//
//   cycle,cache,address,result,set,way,evicted
//   3,I,0,miss,0,0,
//   14,D,1024,hit,0,1,
//
//   cycle    the cycle in which the access was looked up (1 = the first)
//   cache    I (instruction) or D (data)
//   address  the byte address, decimal
//   result   hit, miss; "write hit" and "write miss" for stores
//   set,way  where the block is (way empty for a write miss that did not
//            allocate)
//   evicted  the tag of the valid block it replaced, empty for none
//
// A step back writes nothing and takes nothing back: the lines stay as the
// run first went.

#include <cstdint>
#include <ostream>

#include "kernel/Observer.h"

namespace velatrix::trace {

class CacheTrace final : public MomentObserver {
public:
    explicit CacheTrace(std::ostream& out);

    void onLoad(const Processor& p) override;
    void onClockEdge(const Processor& p, std::int32_t t, bool warning) override;

    std::uint64_t lines() const { return lines_; }

private:
    std::ostream& out_;
    std::uint64_t lines_ = 0;
};

}  // namespace velatrix::trace
