/*
 * Runs the receiver as a child process and learns its state from its log file alone. The
 * constructor launches it, waits for a "listening" event there and takes both ports from that
 * event. Every query reads and parses the whole log again, so results cover everything since
 * launch and nothing is cached.
 */
#include "upclient/support/test_receiver.h"

#include "support/files.h"
#include "support/readiness.h"
#include "upclient/support/receiver_pki.h"

#include <json/reader.h>

#include <sstream>

namespace upclienttest {

TestReceiver::TestReceiver(const std::vector<std::string>& options) : dir_("upclient-receiver")
{
    const ReceiverPki& pki = receiverPki();
    std::vector<std::string> argv{LUMACAST_BINARY_DIR "/tests/peers/up_test_receiver", "--port", "0", "--cert",
                                  pki.certificate, "--key", pki.key};
    argv.insert(argv.end(), options.begin(), options.end());
    testsupport::PeerOptions peer;
    peer.logPath = dir_.file("receiver.log");
    process_ = std::make_unique<testsupport::PeerProcess>(argv, peer);
    if (!process_->started()) {
        error_ = process_->error();
        // port_ is still 0 on both early returns, which is what makes started() false.
        return;
    }
    if (!waitFor("listening", nullptr, 1, std::chrono::seconds(20))) {
        error_ = "the test receiver did not start: " + log();
        return;
    }
    const Json::Value ready = events("listening").front();
    port_ = static_cast<uint16_t>(ready["port"].asUInt());
    mediaPort_ = static_cast<uint16_t>(ready["mediaPort"].asUInt());
}

TestReceiver::~TestReceiver()
{
    // Stops the process while dir_, which holds its log, still exists.
    if (process_)
        process_->stop();
}

std::string TestReceiver::log() const
{
    return testsupport::readFile(dir_.file("receiver.log"));
}

std::vector<Json::Value> TestReceiver::lines() const
{
    std::vector<Json::Value> out;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (const std::string& line : testsupport::readLines(dir_.file("receiver.log"))) {
        // Plain text output shares the log with the events; a half-written JSON line fails to
        // parse and is picked up by a later call.
        if (line.empty() || line[0] != '{')
            continue;
        Json::Value value;
        std::string errors;
        if (reader->parse(line.data(), line.data() + line.size(), &value, &errors))
            out.push_back(value);
    }
    return out;
}

std::vector<Json::Value> TestReceiver::events(const std::string& name, const Match& match) const
{
    std::vector<Json::Value> out;
    for (const Json::Value& line : lines())
        if (line["event"].asString() == name && (!match || match(line)))
            out.push_back(line);
    return out;
}

bool TestReceiver::waitFor(const std::string& name, const Match& match, size_t count,
                           std::chrono::milliseconds limit) const
{
    // Counts from launch, not from this call: after two matching events, waiting for another needs
    // a count of 3.
    return testsupport::waitUntil([&] { return events(name, match).size() >= count; }, limit, process_.get());
}

} // namespace upclienttest
