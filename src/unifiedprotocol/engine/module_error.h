/*
 * Forms one family of exceptions under ModuleError, so a handler can catch the base and ask for
 * the module, or catch a derived type and read the arguments that caused the error. Fields are set
 * in the constructors and have no setters, so an error keeps its content from the throw to the
 * handler. When both kinds of handler are used, the derived one has to come first, because the
 * base would match every class below it.
 */
#pragma once
// Errors raised by a module (or by the Protocol itself, module 0). Each class
// builds its message from its arguments; an optional detail follows as ". detail".
#include "unifiedprotocol/engine/exception.h"
#include "unifiedprotocol/engine/module_type.h"

#include <cstdint>
#include <string>

namespace unifiedprotocol {

// Catch it by reference: catching by value would slice off the fields of the derived classes.
class ModuleError : public Exception {
public:
    // File, function and line describe the place of the throw and are passed through unchanged by
    // each derived class.
    ModuleError(ModuleType module, std::string message, const char* file, const char* function, int line);
    ~ModuleError() override;
    ModuleType getModule() const { return module_; }

private:
    ModuleType module_;
};

// Carries nothing beyond the base; the message is the caller's own text, used as it stands.
class JsonError : public ModuleError {
public:
    JsonError(ModuleType module, std::string message, const char* file, const char* function, int line);
    ~JsonError() override;
};

// Keeps the refused operation apart from the message, so code can compare it without searching the
// text.
class InvalidOperationError : public ModuleError {
public:
    InvalidOperationError(ModuleType module, const std::string& operation, const char* file,
                          const char* function, int line);
    // The number of arguments picks the constructor: six with a detail, five without.
    InvalidOperationError(ModuleType module, const std::string& operation, const std::string& detail,
                          const char* file, const char* function, int line);
    ~InvalidOperationError() override;
    // The reference points into the exception, so copy the text if it has to outlive the handler.
    const std::string& getOperation() const { return operation_; }

private:
    std::string operation_;
};

// The value is held as text whatever its original type, so a number has to be converted by whoever
// raises the error.
class InvalidParameterError : public ModuleError {
public:
    InvalidParameterError(ModuleType module, const std::string& name, const std::string& value,
                          const char* file, const char* function, int line);
    // Here the detail sits after the value and before the file, making seven arguments instead of
    // six.
    InvalidParameterError(ModuleType module, const std::string& name, const std::string& value,
                          const std::string& detail, const char* file, const char* function, int line);
    ~InvalidParameterError() override;
    const std::string& getParameterName() const { return name_; }
    const std::string& getValue() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

// Differs from InvalidParameterError in that there is no value to report: the parameter was not
// set at all.
class ParameterNotConfiguredError : public ModuleError {
public:
    ParameterNotConfiguredError(ModuleType module, const std::string& name, const char* file,
                                const char* function, int line);
    ParameterNotConfiguredError(ModuleType module, const std::string& name, const std::string& detail,
                                const char* file, const char* function, int line);
    ~ParameterNotConfiguredError() override;
    const std::string& getParameterName() const { return name_; }

private:
    std::string name_;
};

// Has no fields of its own; the module in the base is what identifies the case.
class ListenerNotConfiguredError : public ModuleError {
public:
    ListenerNotConfiguredError(ModuleType module, const char* file, const char* function, int line);
    ListenerNotConfiguredError(ModuleType module, const std::string& detail, const char* file,
                               const char* function, int line);
    ~ListenerNotConfiguredError() override;
};

// Involves two modules: getModule() gives the one reporting the error, getDependentModule() the
// one found not configured.
class DependentModuleNotConfiguredError : public ModuleError {
public:
    DependentModuleNotConfiguredError(ModuleType module, ModuleType dependentModule, const char* file,
                                      const char* function, int line);
    ~DependentModuleNotConfiguredError() override;
    ModuleType getDependentModule() const { return dependentModule_; }

private:
    ModuleType dependentModule_;
};

class PointerAttachedtoSourceError : public ModuleError {
public:
    // Mind the order: the shared source id precedes the pointer id, the reverse of the private
    // fields.
    PointerAttachedtoSourceError(ModuleType module, const std::string& sharedSourceId,
                                 const std::string& pointerId, const char* file, const char* function,
                                 int line);
    ~PointerAttachedtoSourceError() override;
    const std::string& getPointerId() const { return pointerId_; }
    const std::string& getSharedSourceId() const { return sharedSourceId_; }

private:
    std::string pointerId_;
    std::string sharedSourceId_;
};

class ResourceBufferError : public ModuleError {
public:
    ResourceBufferError(ModuleType module, const void* buffer, uint32_t size, const char* file,
                        const char* function, int line);
    ~ResourceBufferError() override;
    // The address as it was passed in, possibly null. Read through it only while the owner of the
    // buffer still keeps it alive.
    const void* getBuffer() const { return buffer_; }
    uint32_t getSize() const { return size_; }

private:
    const void* buffer_;
    uint32_t size_;
};

// Holds the three limits as numbers next to the message, so a handler can work with them directly.
class ResourceBufferingParametersError : public ModuleError {
public:
    ResourceBufferingParametersError(ModuleType module, uint32_t senderMaxSegmentSize,
                                     uint32_t receiverMaxSegmentSize, uint32_t maxResourceSize,
                                     const std::string& detail, const char* file, const char* function,
                                     int line);
    ~ResourceBufferingParametersError() override;
    uint32_t getSenderMaxSegmentSize() const { return senderMaxSegmentSize_; }
    uint32_t getReceiverMaxSegmentSize() const { return receiverMaxSegmentSize_; }
    uint32_t getMaxResourceSize() const { return maxResourceSize_; }

private:
    // Declared in the order of the constructor's initialiser list; members are initialised in
    // declaration order, so keep the two alike.
    uint32_t senderMaxSegmentSize_;
    uint32_t receiverMaxSegmentSize_;
    uint32_t maxResourceSize_;
};

} // namespace unifiedprotocol
