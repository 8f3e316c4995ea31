#pragma once
// The frames waiting for the consumer: the head (the frame the consumer
// takes next or holds now) and the latest frame behind it. A newer frame
// replaces the latest one and takes its dirty region in, so a slow consumer
// drops frames instead of queuing them. The caller holds the lock that
// guards the queue.

#include "capture/virtual_display/dx_resource_manager.h"

class ALIScreenUpdateQueue {
public:
    // Returns the head, or null when the queue was empty (the slot then
    // becomes the head).
    ALStagingSlot* PushBack(ALStagingSlot* slot);
    ALStagingSlot* head() const { return head_; }
    ALStagingSlot* latest() const { return latest_; }
    // The consumer is done with the head: the latest frame moves up.
    void PopFront();
    void Clear();

private:
    ALStagingSlot* head_ = nullptr;
    ALStagingSlot* latest_ = nullptr;
};
