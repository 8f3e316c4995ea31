/*
 * Builds both texts of an error once, in the constructor: the message as given, and a full text
 * with a final point and the source location. qualifiedFunctionName shortens the signature for
 * that location. The getters hand out references and pointers into the object, valid only while it
 * lives.
 */
#include "unifiedprotocol/engine/exception.h"

namespace unifiedprotocol {

// file and function are kept as pointers, not copied, so they must outlive the exception; what
// UP_LOCATION supplies does.
Exception::Exception(std::string message, const char* file, const char* function, int line)
    : message_(std::move(message)), file_(file), function_(function), line_(line)
{
    text_ = message_;
    if (text_.empty() || text_.back() != '.')
        text_ += '.';
    if (file_ && function_ && line_ > 0) {
        text_ += " [";
        text_ += file_;
        text_ += "::";
        text_ += qualifiedFunctionName(function_);
        text_ += ':';
        text_ += std::to_string(line_);
        text_ += ']';
    }
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }
const std::string& Exception::getMessage() const { return message_; }
const std::string& Exception::getText() const { return text_; }

std::string Exception::qualifiedFunctionName(const char* function)
{
    if (!function)
        return {};
    const std::string signature(function);
    static const std::string kOperator = "operator";

    // The parameter list opens at the first "(" outside template arguments;
    // an operator's own symbol ("operator()", "operator<", "operator bool") is
    // part of the name and skipped whole.
    size_t open = std::string::npos;
    size_t operatorAt = std::string::npos;
    int depth = 0;
    for (size_t at = 0; at < signature.size(); ++at) {
        // The character before must be ':' or a blank, or there is none, so a name such as
        // myoperator does not count.
        if (signature.compare(at, kOperator.size(), kOperator) == 0 &&
            (at == 0 || signature[at - 1] == ':' || signature[at - 1] == ' ')) {
            operatorAt = at;
            at += kOperator.size();
            // This first "()" is the symbol of operator() itself; the parameter list is the "("
            // after it.
            if (signature.compare(at, 2, "()") == 0)
                ++at;
            while (at + 1 < signature.size() && signature[at + 1] != '(')
                ++at;
            continue;
        }
        const char c = signature[at];
        if (c == '<') {
            ++depth;
        } else if (c == '>') {
            --depth;
        } else if (c == '(' && depth == 0) {
            open = at;
            break;
        }
    }
    if (open == std::string::npos)
        return signature;

    // The name starts behind the last blank outside template arguments before
    // it; what precedes that blank is the return type.
    size_t start = 0;
    depth = 0;
    // For an operator the scan starts before the keyword, since the blank inside "operator bool"
    // would otherwise cut the name. Going backwards, '>' opens a template level and '<' closes it.
    for (size_t at = operatorAt != std::string::npos ? operatorAt : open; at-- > 0;) {
        const char c = signature[at];
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            start = at + 1;
            break;
        }
    }
    return signature.substr(start, open - start);
}

std::string Exception::withDetail(std::string message, const std::string& detail)
{
    if (!detail.empty()) {
        message += ". ";
        message += detail;
    }
    return message;
}

} // namespace unifiedprotocol
