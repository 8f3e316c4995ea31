/*
 * Runs a box's state machine: fireEvent picks the next state from the event's row,
 * externalTransition stores it, and runEngine calls that state's action, whose verdict returns in
 * the event record.
 */
#include "unifiedprotocol/auth/abstract_authentication_box.h"

#include <memory>

namespace unifiedprotocol {

AbstractAuthenticationBox::~AbstractAuthenticationBox() = default;

bool AbstractAuthenticationBox::fireEvent(const uint8_t* row)
{
    std::unique_ptr<EventData> data(new EventData);
    uint8_t next = currentState_ < stateCount_ ? row[currentState_] : 0;
    externalTransition(next, data.get());
    return data->accepted;
}

void AbstractAuthenticationBox::externalTransition(uint8_t next, EventData* data)
{
    if (next == kEventIgnored)
        return;
    pendingData_ = data;
    eventPending_ = true;
    currentState_ = next;
    runEngine();
}

void AbstractAuthenticationBox::internalTransition(uint8_t next)
{
    currentState_ = next;
    pendingData_ = nullptr;
    eventPending_ = true;
}

void AbstractAuthenticationBox::runEngine()
{
    while (eventPending_) {
        // The pending fields are cleared before the action runs, so an internalTransition made
        // inside it survives and brings another round with null data, which accept tolerates.
        EventData* data = pendingData_;
        pendingData_ = nullptr;
        eventPending_ = false;
        StateAction action = currentState_ < stateCount_ ? getStateMap()[currentState_] : nullptr;
        if (action)
            (this->*action)(data);
    }
}

void AbstractAuthenticationBox::accept(EventData* data)
{
    if (data)
        data->accepted = true;
}

} // namespace unifiedprotocol
