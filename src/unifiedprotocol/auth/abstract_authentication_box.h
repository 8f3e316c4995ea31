#pragma once
// The table-driven engine shared by the authentication boxes: each event
// looks up its next state in its row, the state entered decides whether the
// event is accepted, and the event then takes its accepted or rejected path.
#include "unifiedprotocol/auth/authentication_box_event_listener.h"
#include "unifiedprotocol/auth/crypto_provider.h"

#include <cstdint>
#include <string>

namespace unifiedprotocol {

// One event's record; the state entered sets accepted.
struct EventData {
    virtual ~EventData() = default;
    bool accepted = false;
};

class AbstractAuthenticationBox : public CryptoProviderListener {
public:
    // A row entry that leaves the box as it is (no row of these boxes holds it).
    static constexpr uint8_t kEventIgnored = 254;

    using StateAction = void (AbstractAuthenticationBox::*)(EventData*);

    explicit AbstractAuthenticationBox(int32_t stateCount) : stateCount_(stateCount) {}
    ~AbstractAuthenticationBox() override;

    void signatureResult(int32_t requestCode, std::string signature) override {}
    void keyedDigestResult(int32_t requestCode, std::string digest) override {}
    void digestResult(int32_t requestCode, std::string digest) override {}

    virtual void negotiationRequested() = 0;
    virtual void sendVerifyRequest() = 0;
    virtual void sendVerifyReply() = 0;
    virtual void sendPerformRequest() = 0;
    virtual void sendPerformReply() = 0;
    virtual void verifyRequestReceived(std::string clientAuthVerify) = 0;
    virtual void verifyReplyReceived(std::string serverAuthVerify) = 0;
    virtual void negotiateReplyReceived(std::string serverChallenge, std::string messageAuth) = 0;
    virtual void performRequestReceived(std::string clientChallenge, std::string clientSignature,
                                        std::string clientCertificate, std::string messageAuth) = 0;
    virtual void performReplyReceived(std::string messageAuth, std::string serverCertificate,
                                      std::string serverSignature) = 0;

    void setListener(AuthenticationBoxEventListener* listener) { listener_ = listener; }
    AuthenticationBoxEventListener* getListener() const { return listener_; }
    uint8_t getCurrentState() const { return currentState_; }
    int32_t getStateCount() const { return stateCount_; }

protected:
    // One action per state; null where a state has none.
    virtual const StateAction* getStateMap() const = 0;

    // Runs one event through its row (entries for every state but the last,
    // then the entry the failed state reads) and returns whether it was accepted.
    bool fireEvent(const uint8_t* row);
    // Moves to a state without an event and without running its action.
    void internalTransition(uint8_t next);
    // The action of every state that accepts the event leading into it.
    void accept(EventData* data);

    AuthenticationBoxEventListener* listener_ = nullptr;

private:
    void externalTransition(uint8_t next, EventData* data);
    void runEngine();

    uint8_t currentState_ = 0;
    int32_t stateCount_;
    bool eventPending_ = false;
    EventData* pendingData_ = nullptr;
};

} // namespace unifiedprotocol
