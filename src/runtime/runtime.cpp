// Start-up and shutdown of the runtime's process-wide parts.
#include "runtime/runtime.h"

#include "runtime/buffer.h"
#include "runtime/message.h"
#include "runtime/message_node.h"
#include "runtime/timer.h"

namespace tarvik::runtime {

TMxRuntime::TMxRuntime() {
    timer_queue_ = std::make_unique<TMxTimerQueue>();
    try {
        MxCreateBufferSegmentPool();
        try {
            MxCreateMessagePool();
            try {
                MxCreateMessageDispatcher();
            } catch (...) {
                MxDestroyMessagePool();
                throw;
            }
        } catch (...) {
            MxDestroyBufferSegmentPool();
            throw;
        }
    } catch (...) {
        timer_queue_.reset();
        throw;
    }
}

TMxRuntime::~TMxRuntime() {
    MxDestroyMessageDispatcher();
    MxDestroyMessagePool();  // before the segments: free messages return their segments
    MxDestroyBufferSegmentPool();
    timer_queue_.reset();
}

}  // namespace tarvik::runtime
