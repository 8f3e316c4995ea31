#pragma once

#include "unifiedprotocol/auth/synchronous_crypto_provider.h"

namespace unifiedprotocol {

class NetworkedChannel;

// A provider whose transcripts are the byte records of a channel (not owned;
// may be null, which gives empty transcripts).
class KTSynchronousCryptoProvider : public SynchronousCryptoProvider {
public:
    KTSynchronousCryptoProvider(NetworkedChannel* channel, std::string filePath, std::string privateKeyPath,
                                std::string certificatePath, std::string keyText);

    void stopRecordingReceivedData() override;
    std::string getReceivedData() override;
    void stopRecordingSentData() override;
    std::string getSentData() override;

private:
    NetworkedChannel* channel_;
};

}  // namespace unifiedprotocol
