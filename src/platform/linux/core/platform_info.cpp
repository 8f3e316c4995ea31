// Placeholder translation unit so the core platform target always has an
// object; the socket layer and the other core services sit beside it.
namespace lumacast::platform {
const char* platformName() { return "Linux"; }
}
