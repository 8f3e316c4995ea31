/*
 * Keeps at most two frame slots: PushBack fills an empty head, or else replaces the slot behind
 * it, and PopFront moves that slot up.
 */
#include "capture/virtual_display/al_i_screen_update_queue.h"

#include "capture/virtual_display/al_debug_log.h"

#include <algorithm>

ALStagingSlot* ALIScreenUpdateQueue::PushBack(ALStagingSlot* slot)
{
    if (!head_) {
        if (latest_)
            ALDebugPrint(AL_LOG_ERROR,
                         "ALIScreenUpdateQueue::PushBack failed! Internal buffer error (this should never happen)\n");
        head_ = slot;
        return nullptr;
    }
    // The replaced frame is never taken, so its changes must pass to the new one: lefts 40 and 10
    // give 10, rights 50 and 90 give 90, cut to the slot's size.
    if (latest_) {
        ALRect& r = slot->dirty;
        const ALRect& older = latest_->dirty;
        r.left = std::max(0, std::min(r.left, older.left));
        r.top = std::max(0, std::min(r.top, older.top));
        r.right = std::min(slot->width, std::max(r.right, older.right));
        r.bottom = std::min(slot->height, std::max(r.bottom, older.bottom));
    }
    latest_ = slot;
    return head_;
}

void ALIScreenUpdateQueue::PopFront()
{
    head_ = latest_;
    latest_ = nullptr;
}

void ALIScreenUpdateQueue::Clear()
{
    head_ = nullptr;
    latest_ = nullptr;
}
