#pragma once
// Root of the protocol library's error family. Errors are thrown by value and
// caught by reference; what gets logged is always getText(), which carries the
// raising source location.
#include <exception>
#include <string>

// Expands to the source file, function and line of the raise. The function is
// given as the compiler's full signature; the full text shows its qualified
// name (see qualifiedFunctionName).
#define UP_LOCATION __FILE__, __PRETTY_FUNCTION__, __LINE__

namespace unifiedprotocol {

class Exception : public std::exception {
public:
    Exception(std::string message, const char* file, const char* function, int line);
    Exception(const Exception&) = default;
    Exception& operator=(const Exception&) = default;
    ~Exception() override;

    // The message as given, without the final point and location.
    const char* what() const noexcept override;
    virtual const std::string& getMessage() const;
    // Message, a final point and the bracketed source location.
    virtual const std::string& getText() const;

    const char* getFile() const { return file_; }
    // The function as given to the constructor (a signature from UP_LOCATION).
    const char* getFunction() const { return function_; }
    int getLine() const { return line_; }

    // Appends ". detail" when the detail is not empty.
    static std::string withDetail(std::string message, const std::string& detail);

    // The qualified name inside a function signature as the compiler writes it
    // ("void ns::A::f(int) const" gives "ns::A::f"); a text that is already a
    // plain name comes back unchanged.
    static std::string qualifiedFunctionName(const char* function);

private:
    std::string message_;
    std::string text_;
    const char* file_;
    const char* function_;
    int line_;
};

} // namespace unifiedprotocol
