// The test receivers as a new user meets them: `--help` lists every option
// the receiver reads (taken from its source, so that an option added
// without a word in the help fails here) and ends with code 0 without
// listening; an option it does not know ends it with code 2 and a pointer
// to `--help` on standard error, before it listens.

#include "support/support.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

using namespace std::chrono_literals;

struct Receiver {
    const char* name;
    const char* firstWords;  // how its help starts
};

const Receiver kReceivers[] = {
    {"lmc1_test_receiver", "usage: lmc1_test_receiver [OPTION]..."},
    {"lmc2_test_receiver", "usage: lmc2_test_receiver [OPTION]..."},
    {"up_test_receiver", "usage: up_test_receiver --port P --cert FILE --key FILE [OPTION]..."},
};

std::string programOf(const Receiver& receiver)
{
    return std::string(LUMACAST_BINARY_DIR) + "/tests/peers/" + receiver.name;
}

// The options the receiver's parser compares its arguments with.
std::set<std::string> optionsRead(const Receiver& receiver)
{
    const std::string source =
        testsupport::readFile(std::string(LUMACAST_SOURCE_DIR) + "/tests/peers/" + receiver.name + ".cpp");
    std::set<std::string> options;
    static const std::string compared = "== \"-";
    for (size_t at = source.find(compared); at != std::string::npos; at = source.find(compared, at + 1)) {
        const size_t begin = at + compared.size() - 1;
        const size_t end = source.find('"', begin);
        if (end != std::string::npos)
            options.insert(source.substr(begin, end - begin));
    }
    return options;
}

class ReceiverHelp : public ::testing::TestWithParam<Receiver> {};

TEST_P(ReceiverHelp, ListsEveryOptionAndEndsWithoutListening)
{
    const Receiver& receiver = GetParam();
    const std::set<std::string> options = optionsRead(receiver);
    ASSERT_GT(options.size(), 5u) << "the parser's options were not found in the source";
    for (const char* asked : {"--help", "-h"}) {
        SCOPED_TRACE(asked);
        // A receiver that listened instead would run until the limit.
        const testsupport::RunResult result = testsupport::runTool({programOf(receiver), asked}, 60s);
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.out.rfind(receiver.firstWords, 0), 0u) << result.out;
        for (const std::string& option : options)
            EXPECT_NE(result.out.find(option), std::string::npos) << option << " is not in the help";
    }
}

TEST_P(ReceiverHelp, AnUnknownOptionEndsItWithAPointerToTheHelp)
{
    const Receiver& receiver = GetParam();
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--no-such-option"}, std::vector<std::string>{"--port", "many"}}) {
        std::vector<std::string> argv{programOf(receiver)};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        const testsupport::RunResult result = testsupport::runTool(argv, 60s);
        SCOPED_TRACE(arguments.front());
        EXPECT_FALSE(result.timedOut);
        EXPECT_EQ(result.exitCode, 2) << result.err;
        EXPECT_EQ(result.out, "") << "nothing reported: it never listened";
        EXPECT_NE(result.err.find("--help"), std::string::npos) << result.err;
    }
}

INSTANTIATE_TEST_SUITE_P(Receivers, ReceiverHelp, ::testing::ValuesIn(kReceivers),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             return name.substr(0, name.find('_'));
                         });

} // namespace
