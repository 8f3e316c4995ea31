// JSON-RPC parser, generator and typed readers.
#include "unifiedprotocol/engine/json_readers.h"
#include "unifiedprotocol/engine/json_rpc_generator.h"
#include "unifiedprotocol/engine/json_rpc_exception.h"
#include "unifiedprotocol/engine/json_rpc_message.h"
#include "unifiedprotocol/engine/json_rpc_parser.h"

#include <json/reader.h>

#include <gtest/gtest.h>

namespace unifiedprotocol {
namespace {

// Runs tables of cases through the three JSON-RPC layers: text parsed into a JsonRpcMessage, a
// message written back to text, and typed values read out of a JSON object. The parser and
// generator report a refusal by throwing JsonRpcException, whose code and exact message are
// compared, while the readers append a complaint to a caller's string and carry on. This helper
// turns the tables' expected JSON text into values to compare or to put into messages, with "null"
// standing for a field that is not set. The tests share no state, so they can run in any order.
Json::Value json(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    // Non-fatal on purpose: the ASSERT macros need a function returning void, so a bad literal is
    // reported with its text and the test goes on with whatever value was left.
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &value, &errors)) << text;
    return value;
}

// The examples of the JSON-RPC 2.0 standard, and where this library is
// specified to read them differently.
TEST(JsonRpcParserTest, StandardExamples)
{
    // An empty method and "null" params are what the getters give for a member the text does not
    // carry, so replies use them too.
    struct Case {
        const char* text;
        JsonRpcMessageType type;
        const char* method;
        JsonRpcIdType idType;
        const char* params;
    };
    // The presence of the id member, not its value, separates a request from a notification:
    // "id":null with a method is a request, while no id at all is a notification, and both report
    // JSONRPC_ID_NULL. A null member counts as not set: "result":null beside an error reads as an
    // error, and "method":null with id 5 is accepted as JSONRPC_NONE.
    const Case cases[] = {
        {R"({"jsonrpc": "2.0", "method": "subtract", "params": [42, 23], "id": 1})", JSONRPC_REQUEST, "subtract",
         JSONRPC_ID_INT, "[42,23]"},
        {R"({"jsonrpc": "2.0", "method": "subtract", "params": {"subtrahend": 23, "minuend": 42}, "id": 3})",
         JSONRPC_REQUEST, "subtract", JSONRPC_ID_INT, R"({"minuend":42,"subtrahend":23})"},
        {R"({"jsonrpc": "2.0", "result": 19, "id": 1})", JSONRPC_RESULT, "", JSONRPC_ID_INT, "null"},
        {R"({"jsonrpc": "2.0", "method": "update", "params": [1,2,3,4,5]})", JSONRPC_NOTIFICATION, "update",
         JSONRPC_ID_NULL, "[1,2,3,4,5]"},
        {R"({"jsonrpc": "2.0", "method": "foobar"})", JSONRPC_NOTIFICATION, "foobar", JSONRPC_ID_NULL, "null"},
        {R"({"jsonrpc": "2.0", "error": {"code": -32601, "message": "Method not found"}, "id": "1"})",
         JSONRPC_ERROR, "", JSONRPC_ID_STRING, "null"},
        {R"({"jsonrpc": "2.0", "error": {"code": -32700, "message": "Parse error"}, "id": null})", JSONRPC_ERROR,
         "", JSONRPC_ID_NULL, "null"},
        // The standard calls this an invalid request; here a numeric
        // method reads as its text and the message is a notification.
        {R"({"jsonrpc": "2.0", "method": 1, "params": "bar"})", JSONRPC_NOTIFICATION, "1", JSONRPC_ID_NULL,
         R"("bar")"},
        {R"({"jsonrpc":"2.0","method":"m","id":null})", JSONRPC_REQUEST, "m", JSONRPC_ID_NULL, "null"},
        {R"({"jsonrpc":"2.0","method":null,"id":5})", JSONRPC_NONE, "", JSONRPC_ID_INT, "null"},
        {R"({"jsonrpc":"2.0","result":null,"error":{"code":1},"id":5})", JSONRPC_ERROR, "", JSONRPC_ID_INT,
         "null"},
    };
    for (const auto& c : cases) {
        // Names the input in every failure raised further down in this round, since the checks
        // themselves do not print it.
        SCOPED_TRACE(c.text);
        JsonRpcMessage message(c.text);
        EXPECT_EQ(message.getType(), c.type);
        EXPECT_EQ(message.getMethod(), c.method);
        EXPECT_EQ(message.getId().getType(), c.idType);
        // Both sides are parsed values, so spacing and member order do not matter: the second row
        // sends subtrahend first and expects minuend first.
        EXPECT_EQ(message.getParams(), json(c.params));
    }
    // The table compares only the kind of id and never looks at a result, so the values themselves
    // are checked here; the id "1" must stay a string.
    EXPECT_EQ(JsonRpcMessage(R"({"jsonrpc": "2.0", "result": 19, "id": 1})").getResult().asInt(), 19);
    EXPECT_EQ(JsonRpcMessage(R"({"jsonrpc": "2.0", "error": {"code": -32601}, "id": "1"})").getId().asString(), "1");
}

TEST(JsonRpcParserTest, RefusalsWithExactTexts)
{
    // The text is a std::string because some rows are assembled at run time from thousands of
    // repeated brackets.
    struct Case {
        std::string text;
        int32_t code;
        const char* message;
    };
    // The expected message is "code", the number, " : ", the general text for that code, then " ::
    // " and a detail if there is one. For -32603 the general text is empty, which leaves two
    // spaces in a row. Empty input has a detail of its own, but blank input has none. A null
    // method without an id is refused as an invalid packet, although the same method with an id is
    // accepted as JSONRPC_NONE in the examples above.
    const Case cases[] = {
        {"", -32700, "code-32700 : The JSON-Object is not JSON-Valid :: string is empty"},
        {"   ", -32700, "code-32700 : The JSON-Object is not JSON-Valid"},
        {R"({"jsonrpc": "2.0", "method": "foobar, "params": "bar", "baz])", -32700,
         "code-32700 : The JSON-Object is not JSON-Valid"},
        // Batches (and anything but an object) end at the version check, not
        // with the standard's -32600.
        {"[]", -32603, "code-32603 :  :: Json Rpc Version is not valid"},
        {"[1,2,3]", -32603, "code-32603 :  :: Json Rpc Version is not valid"},
        {R"([{"jsonrpc": "2.0", "method": "sum", "params": [1,2,4], "id": "1"}])", -32603,
         "code-32603 :  :: Json Rpc Version is not valid"},
        {R"({"jsonrpc":2,"method":"m"})", -32603, "code-32603 :  :: Json Rpc Version is not valid"},
        {R"({"jsonrpc":"2.0 ","method":"m"})", -32603, "code-32603 :  :: Json Rpc Version is not valid"},
        {R"({"method":"m","id":1})", -32603, "code-32603 :  :: Json Rpc Version is not valid"},
        {R"({"jsonrpc":"2.0","method":null})", -32603, "code-32603 :  :: Invalid Packet"},
        {R"({"jsonrpc":"2.0","result":1})", -32603, "code-32603 :  :: Invalid Packet"},
        {R"({"jsonrpc":"2.0","result":1,"error":{},"id":1})", -32605,
         "code-32605 : The JSON sent is not a valid JSON-RPC Response object :: error and result can't be set at "
         "same time"},
        {R"({"jsonrpc":"2.0","method":"m","id":7.5})", -32603, "code-32603 :  :: invalid id received"},
        {R"({"jsonrpc":"2.0","method":"m","id":true})", -32603, "code-32603 :  :: invalid id received"},
        {R"({"jsonrpc":"2.0","result":1,"id":[1]})", -32603, "code-32603 :  :: invalid id received"},
        {R"({"jsonrpc":"2.0","method":"m","id":{"a":1}})", -32603, "code-32603 :  :: invalid id received"},
        {R"({"jsonrpc":"2.0","error":{"code":1},"id":0.25})", -32603, "code-32603 :  :: invalid id received"},
        {R"({"jsonrpc":"2.0","result":1,"id":false})", -32603, "code-32603 :  :: invalid id received"},
        // A structured method cannot name anything; refused as a request error
        // instead of escaping as a JSON library error.
        {R"({"jsonrpc":"2.0","method":[1]})", -32600,
         "code-32600 : The JSON sent is not a valid JSON-RPC Request object :: method is not a string"},
        {std::string(R"({"jsonrpc":"2.0","method":"m","params":)") + std::string(5000, '[') +
             std::string(5000, ']') + "}",
         -32700, "code-32700 : The JSON-Object is not JSON-Valid :: nesting too deep"},
        // The reader skips comments, so their brackets must not hide the depth
        // of what it really parses.
        {std::string(R"({"jsonrpc":"2.0","method":"m","params":/*)") + std::string(900, ']') + "*/" +
             std::string(900, '[') + std::string(900, ']') + "}",
         -32700, "code-32700 : The JSON-Object is not JSON-Valid :: nesting too deep"},
        {std::string(R"({"jsonrpc":"2.0","method":"m",// )") + std::string(900, '}') + "\n\"params\":" +
             std::string(900, '[') + std::string(900, ']') + "}",
         -32700, "code-32700 : The JSON-Object is not JSON-Valid :: nesting too deep"},
        // Closing brackets the reader would stop at lower nothing either.
        {std::string(R"({"jsonrpc":"2.0","method":"m","params":[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]])") +
             std::string(300, '[') + std::string(300, ']') + "}",
         -32700, "code-32700 : The JSON-Object is not JSON-Valid :: nesting too deep"},
    };
    for (const auto& c : cases) {
        // Cut to 80 characters because the nesting rows run to thousands of brackets; an empty
        // text is fine, as substr from 0 is valid on it.
        SCOPED_TRACE(c.text.substr(0, 80));
        try {
            JsonRpcMessage message(c.text);
            // Reached only when the constructor did not throw. The failure is non-fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const JsonRpcException& error) {
            EXPECT_EQ(error.getCode(), c.code);
            EXPECT_EQ(error.getMessage(), c.message);
            // The location names the step that refused: peers and logs
            // compare the full text, function name included.
            const std::pair<const char*, const char*> steps[] = {
                {"Json Rpc Version", "isValidJsonRpcVersion"},
                {"Invalid Packet", "parseObjectType"},
                {"method is not a string", "parseJsonRequest"},
                {"error and result", "parseJsonResponse"},
                {"invalid id received", "validateAndSetRequestId"},
            };
            // The fragment found in the expected message selects the function that must appear in
            // the full text. For "code-32603 :  :: Invalid Packet" that is
            // "::unifiedprotocol::JsonRpcParser::parseObjectType:", where the closing colon keeps
            // a longer function name from matching. Rows matching no fragment, such as the -32700
            // ones, are checked by code and message alone.
            for (const auto& [fragment, step] : steps) {
                if (std::string(c.message).find(fragment) != std::string::npos) {
                    EXPECT_NE(error.getText().find(std::string("::unifiedprotocol::JsonRpcParser::") + step + ":"),
                              std::string::npos)
                        << error.getText();
                }
            }
        }
    }
}

// The counterpart of the nesting refusals: 300 real opening brackets are too deep there, but the
// same number inside a block comment, a line comment or a string must be accepted.
TEST(JsonRpcParserTest, BracketsInCommentsAndStringsAreNotNesting)
{
    // The line feed after the braces ends the line comment; without it the params member and the
    // closing brace would be swallowed by the comment.
    const std::string text = std::string(R"({"jsonrpc":"2.0",/*)") + std::string(300, '[') + R"(*/"method":"m",)" +
                             "// " + std::string(300, '{') + "\n" + R"("params":[")" + std::string(300, '[') + R"("]})";
    JsonRpcMessage message(text);
    EXPECT_EQ(message.method(), "m");
    // The string must also arrive whole, which shows that brackets are skipped only when counting
    // depth and not removed from the value.
    EXPECT_EQ(message.params()[0].asString(), std::string(300, '['));
}

TEST(JsonRpcParserTest, IdKinds)
{
    // The rows sit on the edges of the integer ranges, and the first kind that holds the value
    // wins, in the order int, uint, int64, uint64. 2147483648 is one past the int32 maximum and
    // becomes UINT; 4294967296 is one past the uint32 maximum and becomes INT64. A real without a
    // fraction counts as an integer, unlike the 7.5 refused above.
    const std::pair<const char*, JsonRpcIdType> table[] = {
        {"7", JSONRPC_ID_INT},
        {"-2147483648", JSONRPC_ID_INT},
        {"2147483648", JSONRPC_ID_UINT},
        {"4294967295", JSONRPC_ID_UINT},
        {"-4294967296", JSONRPC_ID_INT64},
        {"4294967296", JSONRPC_ID_INT64},
        {"18446744073709551615", JSONRPC_ID_UINT64},
        {"7.0", JSONRPC_ID_INT},
        {"\"7\"", JSONRPC_ID_STRING},
        {"null", JSONRPC_ID_NULL},
    };
    for (const auto& [id, kind] : table) {
        // The id is spliced in as raw JSON, so the row with inner quotes yields a string while the
        // bare 7 yields a number.
        JsonRpcMessage message(std::string(R"({"jsonrpc":"2.0","method":"m","id":)") + id + "}");
        EXPECT_EQ(message.getId().getType(), kind) << id;
        EXPECT_EQ(message.getType(), JSONRPC_REQUEST) << id;
    }
    EXPECT_EQ(JsonRpcMessage(R"({"jsonrpc":"2.0","method":"m","id":7.0})").getId().asInt(), 7);
    // The largest uint64 needs all 64 bits, so a detour through double, which holds 53, would
    // change it.
    EXPECT_EQ(JsonRpcMessage(R"({"jsonrpc":"2.0","method":"m","id":18446744073709551615})").getId().asUint64(),
              UINT64_MAX);
}

// Sets every field whatever the type, so a table row can hold fields that its type should leave
// out or refuse. The id parameter converts from several C++ types, which is why callers cast:
// int32_t(1) and uint32_t(1) make different kinds of id.
JsonRpcMessage makeMessage(JsonRpcMessageType type, const std::string& method, JsonRpcID id,
                           const std::string& params = "null", const std::string& result = "null",
                           const std::string& error = "null")
{
    JsonRpcMessage message;
    message.setType(type);
    message.setMethod(method);
    message.setId(id);
    message.setParams(json(params));
    message.setResult(json(result));
    message.setError(json(error));
    return message;
}

TEST(JsonRpcGeneratorTest, CompactSortedTextWithLineFeed)
{
    struct Case {
        JsonRpcMessage message;
        const char* text;
    };
    const Case cases[] = {
        {makeMessage(JSONRPC_REQUEST, "compositor.setupSource", int32_t(1), R"({"b":[1,2],"a":"x","B":{"z":1,"y":null}})"),
         "{\"id\":1,\"jsonrpc\":\"2.0\",\"method\":\"compositor.setupSource\",\"params\":{\"B\":{\"y\":null,\"z\":1},"
         "\"a\":\"x\",\"b\":[1,2]}}\n"},
        {makeMessage(JSONRPC_REQUEST, "m", uint32_t(4294967295u)), "{\"id\":4294967295,\"jsonrpc\":\"2.0\",\"method\":\"m\"}\n"},
        {makeMessage(JSONRPC_REQUEST, "m", int64_t(-4294967296)), "{\"id\":-4294967296,\"jsonrpc\":\"2.0\",\"method\":\"m\"}\n"},
        {makeMessage(JSONRPC_REQUEST, "m", uint64_t(UINT64_MAX)),
         "{\"id\":18446744073709551615,\"jsonrpc\":\"2.0\",\"method\":\"m\"}\n"},
        {makeMessage(JSONRPC_REQUEST, "m", "abc", "{}"), "{\"id\":\"abc\",\"jsonrpc\":\"2.0\",\"method\":\"m\",\"params\":{}}\n"},
        {makeMessage(JSONRPC_NOTIFICATION, "base.capsNotification", int32_t(9), "[]"),
         "{\"jsonrpc\":\"2.0\",\"method\":\"base.capsNotification\",\"params\":[]}\n"},
        {makeMessage(JSONRPC_RESULT, "ignored", int32_t(2), "null", "\"OK\""), "{\"id\":2,\"jsonrpc\":\"2.0\",\"result\":\"OK\"}\n"},
        {makeMessage(JSONRPC_ERROR, "", int32_t(3), "null", "null", R"({"message":"Invalid protocol role","code":1006})"),
         "{\"error\":{\"code\":1006,\"message\":\"Invalid protocol role\"},\"id\":3,\"jsonrpc\":\"2.0\"}\n"},
        {makeMessage(JSONRPC_RESULT, "", int32_t(4)), "{\"id\":4,\"jsonrpc\":\"2.0\"}\n"},
        {makeMessage(JSONRPC_NOTIFICATION, std::string("m\"\n\0x", 5), JsonRpcID(), R"({"t":"caf\u00e9"})"),
         "{\"jsonrpc\":\"2.0\",\"method\":\"m\\\"\\n\\u0000x\",\"params\":{\"t\":\"caf\\u00e9\"}}\n"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.toString(), c.text);
        // The text is written member by member; it equals the compact writer's
        // text of the whole document.
        Json::Value document;
        // Second route to the same text: the message becomes a JSON document first and the compact
        // writer, which also supplies the final line feed, prints it. A change to either route
        // must keep both equal.
        JsonRpcGenerator().buildJsonRpc(c.message, document);
        EXPECT_EQ(writeCompactJson(document), c.text);
        // What is written reads back to the same text (a reply with neither a
        // result nor an error reads back as no kind at all).
        JsonRpcMessage back(c.message.toString());
        // The row with a null result is written as only id and jsonrpc, so it reads back as
        // JSONRPC_NONE, and writing that kind throws.
        if (back.getType() != JSONRPC_NONE) {
            // With the kind taken from the original, the comparison rests on the fields that were
            // read back.
            back.setType(c.message.getType());
            EXPECT_EQ(back.toString(), c.text);
        }
    }
}

TEST(JsonRpcGeneratorTest, RefusalsWithExactTexts)
{
    struct Case {
        JsonRpcMessage message;
        int32_t code;
        const char* message_;
        const char* raisedBy; // the writing step that refuses
    };
    // The order of the checks shows in the rows: the first lacks both method and id, yet the
    // complaint is about the method. An empty object counts as a set error, so {} beside the
    // result 1 is refused. The notification complaint carries no detail after the general text.
    const Case cases[] = {
        {makeMessage(JSONRPC_REQUEST, "", JsonRpcID()), -32600,
         "code-32600 : The JSON sent is not a valid JSON-RPC Request object :: method is not set", "buildRequest"},
        {makeMessage(JSONRPC_REQUEST, "m", JsonRpcID()), -32600,
         "code-32600 : The JSON sent is not a valid JSON-RPC Request object :: Invalid id", "buildRequest"},
        {makeMessage(JSONRPC_NOTIFICATION, "", int32_t(1)), -32604,
         "code-32604 : The JSON sent is not a valid JSON-RPC Notification object", "buildNotification"},
        {makeMessage(JSONRPC_RESULT, "m", JsonRpcID(), "null", "1"), -32605,
         "code-32605 : The JSON sent is not a valid JSON-RPC Response object :: id must be number or string",
         "buildResponse"},
        {makeMessage(JSONRPC_ERROR, "m", int32_t(1), "null", "1", "{}"), -32605,
         "code-32605 : The JSON sent is not a valid JSON-RPC Response object :: result and error set at same time",
         "buildResponse"},
        {makeMessage(JSONRPC_NONE, "m", int32_t(1)), -32700,
         "code-32700 : The JSON-Object is not JSON-Valid :: Invalid Message Type has set", "buildJsonRpc"},
    };
    for (const auto& c : cases) {
        try {
            // The returned text is not needed; only the exception matters here.
            c.message.toString();
            ADD_FAILURE() << c.message_;
        } catch (const JsonRpcException& error) {
            EXPECT_EQ(error.getCode(), c.code);
            EXPECT_EQ(error.getMessage(), c.message_);
            EXPECT_NE(error.getText().find(std::string("::unifiedprotocol::JsonRpcGenerator::") + c.raisedBy + ":"),
                      std::string::npos)
                << error.getText();
        }
    }
    // Code 0 means no prefix: the text comes back alone, without the "code" part seen in the
    // tables above.
    EXPECT_EQ(JsonRpcException::buildMessage(0, "text"), "text");
    EXPECT_EQ(jsonRpcErrorText(-32601), "The method being requested is not available on this server");
    EXPECT_EQ(jsonRpcErrorText(-32602), "Invalid method parameters (invalid name and/or type) recognised");
}

TEST(JsonReadersTest, KindsAndComplaints)
{
    const Json::Value object = json(
        R"({"i":3,"r":3.0,"f":3.5,"big":2147483648,"neg":-1,"max":4294967295,"s":"3","t":true,"n":null,"seven":7})");
    struct Case {
        const char* reader;
        const char* key;
        bool accepted;
    };
    // Numbers convert only when nothing is lost: 3.0 reads as int, but 3.5 and 2147483648 do not,
    // and -1 does not read as uint. Nothing converts between strings, booleans and numbers, so "3"
    // is no int and 3 is no bool. A missing key is no complaint, whereas a key present with null
    // is.
    const Case cases[] = {
        {"int", "i", true},      {"int", "r", true},     {"int", "f", false},     {"int", "big", false},
        {"int", "s", false},     {"int", "t", false},    {"uint", "neg", false},  {"uint", "max", true},
        {"uint", "r", true},     {"double", "seven", true}, {"double", "t", false}, {"double", "f", true},
        {"string", "n", false},  {"string", "s", true},  {"bool", "t", true},     {"bool", "i", false},
        {"string", "missing", true},
    };
    for (const auto& c : cases) {
        std::string error;
        const std::string reader = c.reader;
        if (reader == "int") {
            // The starting value occurs nowhere in the object, so a refused read that stored
            // anything, even 0, would show. The uint, double and string branches work the same
            // way.
            int32_t v = -5;
            readJsonInt(object, c.key, v, error);
            if (!c.accepted) {
                EXPECT_EQ(v, -5);
            }
        } else if (reader == "uint") {
            uint32_t v = 5;
            readJsonUInt(object, c.key, v, error);
            if (!c.accepted) {
                EXPECT_EQ(v, 5u);
            }
        } else if (reader == "double") {
            double v = -1.5;
            readJsonDouble(object, c.key, v, error);
            if (!c.accepted) {
                EXPECT_EQ(v, -1.5);
            }
        } else if (reader == "string") {
            std::string v = "old";
            readJsonString(object, c.key, v, error);
            if (!c.accepted) {
                EXPECT_EQ(v, "old");
            }
        } else {
            bool v = false;
            readJsonBool(object, c.key, v, error);
        }
        // A refusal names key and wanted type, as in " :f-required type is int" for 3.5 read as
        // int.
        if (c.accepted)
            EXPECT_EQ(error, "") << c.reader << " " << c.key;
        else
            EXPECT_EQ(error, std::string(" :") + c.key + "-required type is " + c.reader) << c.key;
    }

    // The loop above checks complaints and untouched targets; these reads check the values
    // delivered.
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    std::string s;
    std::string error;
    readJsonInt(object, "r", i, error);
    readJsonUInt(object, "max", u, error);
    readJsonDouble(object, "seven", d, error);
    readJsonString(object, "s", s, error);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(u, 4294967295u);
    EXPECT_EQ(d, 7.0);
    EXPECT_EQ(s, "3");
    readJsonInt(object, "t", i, error);
    readJsonString(object, "i", s, error);
    // The string was still empty after the four good reads, and each refusal then appended its own
    // part. One string can therefore gather the complaints of a whole object, provided the caller
    // starts it empty.
    EXPECT_EQ(error, " :t-required type is int :i-required type is string");

    // Null has no members; an array is no container for members at all.
    readJsonInt(Json::Value(), "x", i, error);
    // Wrong containers are not reported through the error string, so a caller that may hold an
    // array must check for it first or catch the exception.
    EXPECT_THROW(readJsonInt(json("[1]"), "x", i, error), Json::LogicError);
}

} // namespace
} // namespace unifiedprotocol
