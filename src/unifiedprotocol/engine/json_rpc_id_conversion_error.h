#pragma once
// Raised when a JsonRpcID is read as a kind it does not have.
#include "unifiedprotocol/engine/exception.h"

#include <string>

namespace unifiedprotocol {

class JsonRpcIdConversionError : public Exception {
public:
    JsonRpcIdConversionError(const std::string& idType, const std::string& requestedType, const char* file,
                             const char* function, int line);
    ~JsonRpcIdConversionError() override;
    const std::string& getIdType() const { return idType_; }
    const std::string& getRequestedType() const { return requestedType_; }

private:
    std::string idType_;
    std::string requestedType_;
};

} // namespace unifiedprotocol
