/*
 * Supplies the transcript part of a crypto provider by forwarding to a channel, while the paths
 * and key text are moved on to the base class. The channel pointer is tested on each call but
 * never reset here, so the channel must outlive any use of the transcript methods. With a null
 * channel the stop calls do nothing.
 */
#include "unifiedprotocol/auth/kt_synchronous_crypto_provider.h"

#include "unifiedprotocol/engine/networked_channel.h"

namespace unifiedprotocol {

KTSynchronousCryptoProvider::KTSynchronousCryptoProvider(NetworkedChannel* channel, std::string filePath,
                                                         std::string privateKeyPath, std::string certificatePath,
                                                         std::string keyText)
    : SynchronousCryptoProvider(std::move(filePath), std::move(privateKeyPath), std::move(certificatePath),
                                std::move(keyText)),
      channel_(channel)
{
}

void KTSynchronousCryptoProvider::stopRecordingReceivedData()
{
    if (channel_)
        channel_->stopRecordingReceivedData();
}

std::string KTSynchronousCryptoProvider::getReceivedData()
{
    return channel_ ? channel_->getReceivedData() : std::string();
}

void KTSynchronousCryptoProvider::stopRecordingSentData()
{
    if (channel_)
        channel_->stopRecordingSentData();
}

std::string KTSynchronousCryptoProvider::getSentData()
{
    return channel_ ? channel_->getSentData() : std::string();
}

}  // namespace unifiedprotocol
