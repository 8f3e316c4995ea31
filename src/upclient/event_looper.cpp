#include "upclient/event_looper.h"

namespace Lumacast3 {

EventLooper::EventLooper() : state_(std::make_shared<State>()) {}

EventLooper::~EventLooper()
{
    stop();
}

int EventLooper::start()
{
    std::lock_guard<std::mutex> lock(threadMutex_);
    if (thread_)
        return kBusy;
    state_->closed = false;
    state_->stopped = false;
    std::shared_ptr<State> state = state_;
    // The thread holds its own share of the state and never touches this
    // object, which a handler may destroy.
    thread_ = std::make_unique<std::thread>([state] {
        state->threadId = std::this_thread::get_id();
        loop(state);
    });
    return kSuccess;
}

void EventLooper::run()
{
    loop(state_);
}

void EventLooper::loop(const std::shared_ptr<State>& state)
{
    while (!state->stopped.load()) {
        state->wakeups.wait();
        if (state->stopped.load())
            break;
        std::unique_ptr<EventBase> event;
        state->handlers.readLock();
        {
            std::lock_guard<std::mutex> queue(state->queueMutex);
            if (!state->ready.empty()) {
                event = std::move(state->ready.front());
                state->ready.pop_front();
            }
        }
        if (event)
            event->invoke();
        state->handlers.unlock();
        event.reset();
    }
    // A handler that stopped its own looper left the clearing to this thread,
    // which can take the write lock now that its read hold is gone.
    if (state->closed.load()) {
        WriteLocker lock(state->handlers);
        dropQueued(*state);
        state->table.clear();
    }
    // An id the system may hand to another thread later.
    state->threadId = std::thread::id();
}

void EventLooper::dropQueued(State& state)
{
    std::deque<std::unique_ptr<EventBase>> dropped;
    {
        std::lock_guard<std::mutex> queue(state.queueMutex);
        dropped.swap(state.ready);
    }
}

bool EventLooper::isLooperThread() const
{
    return state_->threadId.load() == std::this_thread::get_id();
}

void EventLooper::stop()
{
    std::unique_ptr<std::thread> thread;
    {
        std::lock_guard<std::mutex> lock(threadMutex_);
        thread = std::move(thread_);
    }
    // Called by a handler (also a second time, once the thread object is
    // gone): joining or taking the write lock would wait for this very call.
    const bool fromLooper = isLooperThread();
    state_->closed = true;
    state_->stopped = true;
    state_->wakeups.signal();
    if (fromLooper) {
        // The thread ends by itself once the handler returns, holding its
        // own share of the state.
        if (thread)
            thread->detach();
        dropQueued(*state_);
        return;
    }
    if (thread && thread->joinable())
        thread->join();
    WriteLocker lock(state_->handlers);
    dropQueued(*state_);
    state_->table.clear();
}

void EventLooper::clearEvents()
{
    ReadLocker lock(state_->handlers);
    clearReadyQueue();
}

void EventLooper::clearReadyQueue()
{
    dropQueued(*state_);
}

void EventLooper::removeAllHandlers()
{
    if (isLooperThread())
        return; // a handler must not pull the table from under its own dispatch
    WriteLocker lock(state_->handlers);
    dropQueued(*state_);
    state_->table.clear();
}

size_t EventLooper::queuedEvents() const
{
    std::lock_guard<std::mutex> queue(state_->queueMutex);
    return state_->ready.size();
}

} // namespace Lumacast3
