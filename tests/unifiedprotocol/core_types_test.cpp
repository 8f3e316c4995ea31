// Error family, error codes, error objects, versions, MIME types, byte order.
#include "unifiedprotocol/engine/byte_order.h"
#include "unifiedprotocol/engine/error_codes.h"
#include "unifiedprotocol/engine/error_params.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/mime_type.h"
#include "unifiedprotocol/engine/module_error.h"
#include "unifiedprotocol/engine/version.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace unifiedprotocol {
namespace {

// Pins the text forms and conversions of the protocol's basic value types, from the location text
// of an exception to the byte order of integers. Tests with many inputs walk a local table with
// EXPECT checks, so one failing row does not stop the rows after it. The error tests build the
// errors by hand with short file and function names, and two real raises then show that the same
// text comes out of a live call. The tests share no state and can run in any order.
TEST(ExceptionTest, FullTextAddsOnePointAndTheLocation)
{
    const Exception plain("Bad thing", "src/a.cpp", "ns::A::f", 12);
    // The full text is the message, a closing point, then file, function and line in brackets.
    // what() and getMessage() stay free of both additions.
    EXPECT_EQ(plain.getText(), "Bad thing. [src/a.cpp::ns::A::f:12]");
    EXPECT_STREQ(plain.what(), "Bad thing");
    EXPECT_EQ(plain.getMessage(), "Bad thing");

    // A message that already ends in a point gets no second one. The empty message does not end in
    // a point, so its text starts with one.
    EXPECT_EQ(Exception("Ends with a point.", "f", "g", 1).getText(), "Ends with a point. [f::g:1]");
    EXPECT_EQ(Exception("", "f", "g", 1).getText(), ". [f::g:1]");
    EXPECT_EQ(Exception("No file", nullptr, "g", 1).getText(), "No file.");
    EXPECT_EQ(Exception("No function", "f", nullptr, 1).getText(), "No function.");
    EXPECT_EQ(Exception("No line", "f", "g", 0).getText(), "No line.");
}

TEST(ExceptionTest, LocationNamesTheQualifiedFunction)
{
    // given is a signature in the style of __PRETTY_FUNCTION__. name is what must remain once the
    // return type, the parameters and trailing qualifiers are cut off.
    struct Case {
        const char* given;
        const char* name;
    };
    // The rows hold the traps for a simple cut at the first space or parenthesis. A return type
    // can hold spaces inside its template arguments, the "<" of operator< opens no argument list,
    // the first "()" of operator() belongs to the name, and "operator bool" has a space in it. A
    // lambda is reported as the function around it, and bare names such as "g" pass through
    // unchanged.
    const Case cases[] = {
        {"void unifiedprotocol::JsonRpcParser::stringToJson(const string&, unifiedprotocol::JsonRpcMessage&)",
         "unifiedprotocol::JsonRpcParser::stringToJson"},
        {"int32_t unifiedprotocol::JsonRpcID::asInt() const", "unifiedprotocol::JsonRpcID::asInt"},
        {"unifiedprotocol::JsonRpcID::JsonRpcID(int32_t)", "unifiedprotocol::JsonRpcID::JsonRpcID"},
        {"static void unifiedprotocol::{anonymous}::h(int)", "unifiedprotocol::{anonymous}::h"},
        {"std::vector<std::__cxx11::basic_string<char> > unifiedprotocol::A::f(int)", "unifiedprotocol::A::f"},
        {"void unifiedprotocol::B<T>::g() [with T = int]", "unifiedprotocol::B<T>::g"},
        {"bool unifiedprotocol::JsonRpcID::operator<(const unifiedprotocol::JsonRpcID&) const",
         "unifiedprotocol::JsonRpcID::operator<"},
        {"void unifiedprotocol::A::operator()(int)", "unifiedprotocol::A::operator()"},
        {"unifiedprotocol::A::operator bool() const", "unifiedprotocol::A::operator bool"},
        {"unifiedprotocol::Protocol::connect(bool, void*)::<lambda(const string&, const string&)>",
         "unifiedprotocol::Protocol::connect"},
        {"ns::A::f", "ns::A::f"},
        {"g", "g"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exception::qualifiedFunctionName(c.given), c.name) << c.given;

    // A real raise shows the qualified name of the raising function.
    try {
        // FAIL records the failure and returns from the test, so the handler below sees only what
        // the constructor throws.
        JsonRpcMessage message("");
        FAIL() << "an empty text was parsed";
    } catch (const Exception& error) {
        // The "::" in front and the ":" behind pin both ends of the name: a return type left
        // before it or a parameter list left after it would break the match.
        EXPECT_NE(error.getText().find("::unifiedprotocol::JsonRpcParser::stringToJson:"), std::string::npos)
            << error.getText();
    }
    try {
        // The value 5 would fit an int, so the refusal depends on the type the id was made with
        // and not on its range.
        JsonRpcID(5u).asInt();
        FAIL() << "a uint id was read as int";
    } catch (const Exception& error) {
        EXPECT_NE(error.getText().find("::unifiedprotocol::JsonRpcID::asInt:"), std::string::npos) << error.getText();
    }
}

TEST(ExceptionTest, ModuleErrorMessages)
{
    // The error is held by value as the base class, so the derived part of each row is sliced off.
    // The finished message has to live in the base part to survive this copy.
    struct Case {
        ModuleError error;
        const char* message;
    };
    // An optional detail is joined with a point and a space, and only when it is not empty: the
    // last row passes an empty one and its message ends after the size. A null buffer is named in
    // the text even at size 0. Spellings such as "Reciever" are part of the compared text.
    const Case cases[] = {
        {JsonError(MODULE_BASE, "as given", "f", "g", 1), "as given"},
        {InvalidOperationError(MODULE_PROTOCOL, "protocol.connect", "f", "g", 1),
         "Invalid operation: protocol.connect performed"},
        {InvalidOperationError(MODULE_PROTOCOL, "protocol.connect", "Protocol is not configured as client.", "f",
                               "g", 1),
         "Invalid operation: protocol.connect performed. Protocol is not configured as client."},
        {InvalidParameterError(MODULE_PROTOCOL, "supportedProtocols", "2.0", "f", "g", 1),
         "Received wrong value for parameter: supportedProtocols, value: 2.0"},
        {ParameterNotConfiguredError(MODULE_AUTHENTICATION, "boxTypes", "f", "g", 1),
         "Mandatory parameter: boxTypes is not configured"},
        {ParameterNotConfiguredError(MODULE_BASE, "supportedRoleTypes", "compositor", "f", "g", 1),
         "Mandatory parameter: supportedRoleTypes is not configured. compositor"},
        {ListenerNotConfiguredError(MODULE_COMPOSITOR, "f", "g", 1), "Listener is not configured for the module"},
        {DependentModuleNotConfiguredError(MODULE_COMPOSITOR, MODULE_RESOURCE, "f", "g", 1),
         "Dependent module is not configured"},
        {PointerAttachedtoSourceError(MODULE_COMPOSITOR, "source-1", "pointer-2", "f", "g", 1),
         "Pointer: pointer-2 is attached to sharedSource: source-1"},
        {ResourceBufferError(MODULE_RESOURCE, nullptr, 0, "f", "g", 1),
         "Received Binary buffer with NULL pointer and size: 0"},
        {ResourceBufferError(MODULE_RESOURCE, "x", 5, "f", "g", 1), "Received Binary buffer with size: 5"},
        {ResourceBufferingParametersError(MODULE_RESOURCE, 1, 2, 3, "", "f", "g", 1),
         "Sender Maximum Segment Size: 1, Reciever Maximum Segment Size: 2, Maximum Allowed resource size: 3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.error.getMessage(), c.message);
    // The first module is the one that reports the error, the second the one it depends on, and
    // each needs its own getter.
    EXPECT_EQ(DependentModuleNotConfiguredError(MODULE_COMPOSITOR, MODULE_RESOURCE, "f", "g", 1).getDependentModule(),
              MODULE_RESOURCE);
    EXPECT_EQ(ListenerNotConfiguredError(MODULE_MODERATION, "f", "g", 1).getModule(), MODULE_MODERATION);
}

TEST(ErrorCodesTest, TextsAndUnknownCodes)
{
    // Plain integers let the table list numbers without a text of their own. 1008, 0 and -32700
    // give the same "Invalid" as 1000, so the text alone cannot tell an unknown code from that
    // one.
    const std::pair<int, const char*> table[] = {
        {1000, "Invalid"},
        {1001, "Module listerner not configured"},
        {1002, "Json parser error"},
        {1003, "Required parameter not(/invalid) received"},
        {1004, "Invalid parameter received"},
        {1005, "Invalid state operation"},
        {1006, "Invalid protocol role"},
        {1007, "Response not received"},
        {2001, "Unsupported client type"},
        {3001, "Layout option not supported"},
        {3002, "Screen is full"},
        {3003, "Sharing not allowed"},
        {3004, "Update in progress"},
        {3005, "No screen attached"},
        {3100, "Slot does not exist"},
        {3101, "Unsharing not allowed"},
        {4001, "Resource addition failed"},
        {5001, "User is locked"},
        {5002, "No common authentication box type found"},
        {5003, "Undefined authentication error"},
        {1008, "Invalid"},
        {0, "Invalid"},
        {-32700, "Invalid"},
    };
    for (const auto& [code, text] : table)
        EXPECT_EQ(errorCodeToString(static_cast<ErrorCodes>(code)), text) << code;
}

TEST(ErrorParamsTest, ReadsOnlyUnsignedCodesAndStringMessages)
{
    // error is raw JSON that goes into the reply as it stands, so it may be an object or any other
    // JSON value.
    struct Case {
        const char* error;
        int code;
        const char* message;
    };
    // Code and message are judged apart from each other. A negative, quoted or fractional code
    // gives 1000, and a missing or non-string message gives an empty text. An error that is not an
    // object gives both.
    const Case cases[] = {
        {R"({"code":3002,"message":"Screen is full"})", 3002, "Screen is full"},
        {R"({"code":-32603})", 1000, ""},
        {R"({"code":"3002","message":7})", 1000, ""},
        {R"({"code":3002.5,"message":null})", 1000, ""},
        {R"("just a text")", 1000, ""},
    };
    for (const auto& c : cases) {
        JsonRpcMessage reply(std::string(R"({"jsonrpc":"2.0","id":1,"error":)") + c.error + "}");
        ErrorParams params;
        parseErrorObject(reply, params);
        // received is true even for the unreadable rows: it tells that the reply carried an error,
        // not that its fields made sense.
        EXPECT_TRUE(params.received) << c.error;
        EXPECT_EQ(params.code, c.code) << c.error;
        EXPECT_EQ(params.message, c.message) << c.error;
    }
}

TEST(MimeTypeTest, TextForms)
{
    EXPECT_EQ(mimeTypeToString(MIME_ANY), "any");
    EXPECT_EQ(mimeTypeToString(MIME_IMAGE_JPG), "image/jpg");
    EXPECT_EQ(mimeTypeToString(MIME_IMAGE_PNG), "image/png");
    // A value outside the named types gives an empty text and not "any", which stands for MIME_ANY
    // alone.
    EXPECT_EQ(mimeTypeToString(static_cast<MimeType>(7)), "");
    EXPECT_EQ(stringToMimeType("image/png"), MIME_IMAGE_PNG);
    EXPECT_EQ(stringToMimeType("image/jpg"), MIME_IMAGE_JPG);
    // Matching is exact and case-sensitive, and "image/jpeg" is no alias of "image/jpg". Unknown
    // texts become MIME_ANY instead of raising an error, so a caller cannot tell them from "any".
    EXPECT_EQ(stringToMimeType("image/jpeg"), MIME_ANY);
    EXPECT_EQ(stringToMimeType("Image/png"), MIME_ANY);
}

TEST(VersionTest, ReadsTextForms)
{
    // The minor part is a number, so "1.10" is ten and not one. Leading space and anything after
    // the minor digits are ignored. Parts are kept in 16 bits: 65537 - 65536 = 1, so "65537.0"
    // reads as 1.0.
    const std::pair<const char*, Version> table[] = {
        {"1.1", Version(1, 1)},    {"1.10", Version(1, 10)},      {" 1.0", Version(1, 0)},
        {"65537.0", Version(1, 0)}, {"1.2.3", Version(1, 2)},     {"2.0abc", Version(2, 0)},
    };
    for (const auto& [text, expected] : table) {
        EXPECT_EQ(stringToVersion(text), expected) << text;
        Version read;
        EXPECT_TRUE(tryStringToVersion(text, read));
        EXPECT_EQ(read, expected);
    }
    // The exception type tells the cause: invalid_argument for a missing point or missing digits,
    // out_of_range for a number too large to read.
    EXPECT_THROW(stringToVersion("1.x"), std::invalid_argument);
    EXPECT_THROW(stringToVersion("x.1"), std::invalid_argument);
    EXPECT_THROW(stringToVersion("2"), std::invalid_argument);
    EXPECT_THROW(stringToVersion("99999999999.0"), std::out_of_range);
    for (const char* bad : {"1.x", "2", "", ".", "99999999999.0"}) {
        // 7.7 is a marker that none of the bad texts contain. It must survive even "1.x", where
        // the major part is readable, so a half-read version must not reach the caller.
        Version untouched(7, 7);
        EXPECT_FALSE(tryStringToVersion(bad, untouched)) << bad;
        EXPECT_EQ(untouched, Version(7, 7));
    }
    EXPECT_EQ(versionToString(Version(1, 10)), "1.10");
}

TEST(VersionTest, OrdersByMajorThenMinor)
{
    // Equal versions must not be less than each other, as ordered containers require. 0.9 < 1.0
    // shows that the major part decides first, and 1.65535 < 2.0 that the largest minor does not
    // spill into it.
    EXPECT_FALSE(Version(1, 1) < Version(1, 1));
    EXPECT_TRUE(Version(1, 0) < Version(1, 1));
    EXPECT_TRUE(Version(0, 9) < Version(1, 0));
    EXPECT_TRUE(Version(1, 65535) < Version(2, 0));
}

TEST(ByteOrderTest, BigEndian)
{
    const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04};
    EXPECT_EQ(readUInt32BE(bytes), 0x01020304u);
    uint8_t out[4] = {};
    writeUInt16BE(out, 0xABCD);
    EXPECT_EQ(out[0], 0xAB);
    EXPECT_EQ(out[1], 0xCD);
    // With the top bit set, a signed shift or a sign-extended byte would change the value on its
    // way out or back.
    writeUInt32BE(out, 0xFFFFFFF0u);
    EXPECT_EQ(readUInt32BE(out), 0xFFFFFFF0u);
}

} // namespace
} // namespace unifiedprotocol
