/*
 * Builds the exceptions that modules raise. Each constructor composes one message, hands it with
 * the module and the source position to ModuleError, and several also keep copies of their
 * arguments so that a handler need not parse the text. ModuleError passes message and position on
 * to Exception and stores the module itself. Where a class has a short and a long constructor, the
 * short one delegates with an empty detail, so the wording of a message lives in one place.
 */
#include "unifiedprotocol/engine/module_error.h"

namespace unifiedprotocol {

// The message arrives by value and is moved on, so a temporary text built by a derived class is
// not copied at this step.
ModuleError::ModuleError(ModuleType module, std::string message, const char* file, const char* function,
                         int line)
    : Exception(std::move(message), file, function, line), module_(module)
{
}
ModuleError::~ModuleError() = default;

// Takes a finished message and adds neither a prefix nor a field; the type alone sets it apart, so
// that a handler can catch it separately.
JsonError::JsonError(ModuleType module, std::string message, const char* file, const char* function, int line)
    : ModuleError(module, std::move(message), file, function, line)
{
}
JsonError::~JsonError() = default;

InvalidOperationError::InvalidOperationError(ModuleType module, const std::string& operation,
                                             const char* file, const char* function, int line)
    : InvalidOperationError(module, operation, std::string(), file, function, line)
{
}
// The operation lands inside the sentence: "connect" gives "Invalid operation: connect performed",
// ahead of the detail. The base is built first and only reads the text, so copying it into
// operation_ afterwards is sound.
InvalidOperationError::InvalidOperationError(ModuleType module, const std::string& operation,
                                             const std::string& detail, const char* file,
                                             const char* function, int line)
    : ModuleError(module, withDetail("Invalid operation: " + operation + " performed", detail), file,
                  function, line),
      operation_(operation)
{
}
InvalidOperationError::~InvalidOperationError() = default;

InvalidParameterError::InvalidParameterError(ModuleType module, const std::string& name,
                                             const std::string& value, const char* file,
                                             const char* function, int line)
    : InvalidParameterError(module, name, value, std::string(), file, function, line)
{
}
// Name, value and detail are neighbours of the same type, so swapped arguments still compile. The
// name "port" with the value "-1" reads "Received wrong value for parameter: port, value: -1".
InvalidParameterError::InvalidParameterError(ModuleType module, const std::string& name,
                                             const std::string& value, const std::string& detail,
                                             const char* file, const char* function, int line)
    : ModuleError(module,
                  withDetail("Received wrong value for parameter: " + name + ", value: " + value, detail),
                  file, function, line),
      name_(name), value_(value)
{
}
InvalidParameterError::~InvalidParameterError() = default;

ParameterNotConfiguredError::ParameterNotConfiguredError(ModuleType module, const std::string& name,
                                                         const char* file, const char* function, int line)
    : ParameterNotConfiguredError(module, name, std::string(), file, function, line)
{
}
// Only the name is kept as a field; the detail survives nowhere but in the message.
ParameterNotConfiguredError::ParameterNotConfiguredError(ModuleType module, const std::string& name,
                                                         const std::string& detail, const char* file,
                                                         const char* function, int line)
    : ModuleError(module, withDetail("Mandatory parameter: " + name + " is not configured", detail), file,
                  function, line),
      name_(name)
{
}
ParameterNotConfiguredError::~ParameterNotConfiguredError() = default;

ListenerNotConfiguredError::ListenerNotConfiguredError(ModuleType module, const char* file,
                                                       const char* function, int line)
    : ListenerNotConfiguredError(module, std::string(), file, function, line)
{
}
// The sentence does not say which module lacks its listener; a handler learns that from
// getModule().
ListenerNotConfiguredError::ListenerNotConfiguredError(ModuleType module, const std::string& detail,
                                                       const char* file, const char* function, int line)
    : ModuleError(module, withDetail("Listener is not configured for the module", detail), file, function,
                  line)
{
}
ListenerNotConfiguredError::~ListenerNotConfiguredError() = default;

// The text names neither module, so a log line that should identify the pair has to add
// getModule() and getDependentModule().
DependentModuleNotConfiguredError::DependentModuleNotConfiguredError(ModuleType module,
                                                                     ModuleType dependentModule,
                                                                     const char* file,
                                                                     const char* function, int line)
    : ModuleError(module, "Dependent module is not configured", file, function, line),
      dependentModule_(dependentModule)
{
}
DependentModuleNotConfiguredError::~DependentModuleNotConfiguredError() = default;

// The shared source comes first in the parameters but second in the message and the fields. Both
// are strings, so a swap goes unnoticed by the compiler: source "s1" and pointer "p7" must read
// "Pointer: p7 is attached to sharedSource: s1".
PointerAttachedtoSourceError::PointerAttachedtoSourceError(ModuleType module,
                                                           const std::string& sharedSourceId,
                                                           const std::string& pointerId, const char* file,
                                                           const char* function, int line)
    : ModuleError(module, "Pointer: " + pointerId + " is attached to sharedSource: " + sharedSourceId, file,
                  function, line),
      pointerId_(pointerId), sharedSourceId_(sharedSourceId)
{
}
PointerAttachedtoSourceError::~PointerAttachedtoSourceError() = default;

namespace {
// The buffer is only compared with null, its bytes are not read. Size 16 gives "Received Binary
// buffer with size: 16", or "Received Binary buffer with NULL pointer and size: 16" when the
// pointer is null.
std::string resourceBufferMessage(const void* buffer, uint32_t size)
{
    std::string message = buffer ? "Received Binary buffer with " : "Received Binary buffer with NULL pointer and ";
    return message + "size: " + std::to_string(size);
}
} // namespace

// Stores the address and the size, not the contents, so the error neither owns nor prolongs the
// life of the buffer.
ResourceBufferError::ResourceBufferError(ModuleType module, const void* buffer, uint32_t size,
                                         const char* file, const char* function, int line)
    : ModuleError(module, resourceBufferMessage(buffer, size), file, function, line), buffer_(buffer),
      size_(size)
{
}
ResourceBufferError::~ResourceBufferError() = default;

// There is no short form here: a caller with nothing to add passes an empty detail. The three
// sizes share one type and must come in the order sender, receiver, maximum, which is also their
// order in the message.
ResourceBufferingParametersError::ResourceBufferingParametersError(
    ModuleType module, uint32_t senderMaxSegmentSize, uint32_t receiverMaxSegmentSize,
    uint32_t maxResourceSize, const std::string& detail, const char* file, const char* function, int line)
    : ModuleError(module,
                  withDetail("Sender Maximum Segment Size: " + std::to_string(senderMaxSegmentSize) +
                                 ", Reciever Maximum Segment Size: " + std::to_string(receiverMaxSegmentSize) +
                                 ", Maximum Allowed resource size: " + std::to_string(maxResourceSize),
                             detail),
                  file, function, line),
      senderMaxSegmentSize_(senderMaxSegmentSize), receiverMaxSegmentSize_(receiverMaxSegmentSize),
      maxResourceSize_(maxResourceSize)
{
}
ResourceBufferingParametersError::~ResourceBufferingParametersError() = default;

} // namespace unifiedprotocol
