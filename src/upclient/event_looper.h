#pragma once
// A thread that delivers typed events one at a time, in posting order, to the
// handlers registered for their ids. Arguments are copied when an event is
// posted; byte buffers travel as Bytes, a copy the event owns, so the poster
// may free its buffer as soon as post returns.
#include "upclient/condition_variable.h"
#include "upclient/read_write_lock.h"
#include "upclient/result_codes.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace Lumacast3 {

class EventLooper {
public:
    class EventHandlerBase {
    public:
        virtual ~EventHandlerBase() = default;
    };

    // Holds the registrant's function object without owning or copying it.
    template <class... Args>
    class EventHandler : public EventHandlerBase {
    public:
        using Function = std::function<void(Args...)>;
        explicit EventHandler(Function* function) : function_(function) {}
        Function* function() const { return function_; }

    private:
        Function* function_;
    };

    class EventBase {
    public:
        explicit EventBase(int32_t id) : id_(id) {}
        virtual ~EventBase() = default;
        virtual void invoke() = 0;
        int32_t id() const { return id_; }

    private:
        int32_t id_;
    };

    // One delivery: a copy of the handler's function and of every argument.
    template <class Function, class... Stored>
    class Event : public EventBase {
    public:
        Event(int32_t id, Function function, Stored... values)
            : EventBase(id), function_(std::move(function)), values_(std::move(values)...)
        {
        }
        void invoke() override { std::apply(function_, std::move(values_)); }

    private:
        Function function_;
        std::tuple<Stored...> values_;
    };

    // A byte buffer copied at post time and freed with its event; hands the
    // handler a pointer to the copy.
    class Bytes {
    public:
        Bytes() = default;
        Bytes(const void* data, uint32_t size) : bytes_(size)
        {
            if (size != 0 && data)
                std::memcpy(bytes_.data(), data, size);
        }
        operator const char*() const { return bytes_.empty() ? nullptr : bytes_.data(); }
        operator char*() { return bytes_.empty() ? nullptr : bytes_.data(); }
        operator const uint8_t*() const { return reinterpret_cast<const uint8_t*>(static_cast<const char*>(*this)); }
        uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

    private:
        std::vector<char> bytes_;
    };

    EventLooper();
    virtual ~EventLooper();
    EventLooper(const EventLooper&) = delete;
    EventLooper& operator=(const EventLooper&) = delete;

    // 0, or -995 while a looper thread exists.
    int start();
    // Ends the thread (joined, unless called by a handler on the looper thread
    // itself, which then ends once that handler returns), drops every queued
    // event undelivered and every handler. Safe to repeat.
    void stop();

    // Appends a handler for the id; several handlers of one id run in
    // registration order. The function object stays the caller's.
    template <class... Args>
    int addHandler(int32_t id, std::function<void(Args...)>* function)
    {
        WriteLocker lock(state_->handlers);
        state_->table[id].push_back(std::make_unique<EventHandler<Args...>>(function));
        return kSuccess;
    }

    // Queues one event per handler of the id: post<Args...>(id, values...),
    // Args being the handlers' argument list. -988 when the id has no
    // handler (of that argument list). Raw pointers are refused at compile
    // time: buffers go as Bytes.
    template <class... Args, class... Values>
    int post(int32_t id, Values&&... values)
    {
        static_assert(sizeof...(Args) == sizeof...(Values), "one value per handler argument");
        static_assert(!(std::is_pointer_v<std::decay_t<Values>> || ...),
                      "events own their arguments: pass buffers as EventLooper::Bytes");
        ReadLocker lock(state_->handlers);
        if (state_->closed.load())
            return kNoHandler;
        auto found = state_->table.find(id);
        if (found == state_->table.end() || found->second.empty())
            return kNoHandler;
        std::vector<std::unique_ptr<EventBase>> events;
        for (const auto& handler : found->second) {
            auto* typed = dynamic_cast<EventHandler<Args...>*>(handler.get());
            if (!typed || !typed->function())
                return kNoHandler;
            using Function = std::function<void(Args...)>;
            events.push_back(std::make_unique<Event<Function, std::decay_t<Values>...>>(
                id, *typed->function(), std::decay_t<Values>(values)...)); // one copy per handler
        }
        std::lock_guard<std::mutex> queue(state_->queueMutex);
        for (auto& event : events) {
            state_->ready.push_back(std::move(event));
            state_->wakeups.signal();
        }
        return kSuccess;
    }

    void clearEvents();
    void clearReadyQueue();
    void removeAllHandlers();

    size_t queuedEvents() const;
    bool isLooperThread() const;

protected:
    // The thread body (the looper thread runs it on the shared state).
    virtual void run();

private:
    // Everything the thread touches; shared with it, so that a handler may
    // stop or destroy the looper it runs on.
    struct State {
        std::atomic<bool> stopped{true};
        std::atomic<bool> closed{false};
        ReadWriteLock handlers;
        std::map<int32_t, std::list<std::unique_ptr<EventHandlerBase>>> table;
        mutable std::mutex queueMutex;
        std::deque<std::unique_ptr<EventBase>> ready;
        ConditionVariable wakeups;
        std::atomic<std::thread::id> threadId{};
    };

    static void loop(const std::shared_ptr<State>& state);
    static void dropQueued(State& state);

    std::shared_ptr<State> state_;
    std::mutex threadMutex_;
    std::unique_ptr<std::thread> thread_;
};

} // namespace Lumacast3
