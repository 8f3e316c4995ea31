#include "unifiedprotocol/engine/exception.h"

namespace unifiedprotocol {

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
        text_ += function_;
        text_ += ':';
        text_ += std::to_string(line_);
        text_ += ']';
    }
}

Exception::~Exception() = default;

const char* Exception::what() const noexcept { return message_.c_str(); }
const std::string& Exception::getMessage() const { return message_; }
const std::string& Exception::getText() const { return text_; }

std::string Exception::withDetail(std::string message, const std::string& detail)
{
    if (!detail.empty()) {
        message += ". ";
        message += detail;
    }
    return message;
}

} // namespace unifiedprotocol
