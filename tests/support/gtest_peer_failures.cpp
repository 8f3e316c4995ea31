// Linked into every test program: a peer that crashed, hung at its end or
// left a sanitizer report fails the test that stopped it, where the failure
// would otherwise stay in a log nobody reads.
#include "support/peer_process.h"

#include <gtest/gtest.h>

namespace {

const bool installed = [] {
    testsupport::setPeerFailureHandler([](const std::string& text) { ADD_FAILURE() << text; });
    return true;
}();

}  // namespace
