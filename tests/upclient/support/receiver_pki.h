#pragma once
// A receivers' certificate authority and one receiver certificate, made with
// the openssl command line once per test process in a scratch folder; the
// sender client trusts the authority for as long as the process runs.
#include <string>

namespace upclienttest {

struct ReceiverPki {
    std::string authority; // PEM of the receivers' authority
    std::string certificate;
    std::string key;
};

// Made on first use; also hands the authority to the control channel.
const ReceiverPki& receiverPki();

} // namespace upclienttest
