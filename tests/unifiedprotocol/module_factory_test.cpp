/*
 * Pins down which concrete class createModule returns for a module type, role and protocol
 * version. A table holds one row per type, with a predicate for each role at versions 1.0 and 1.1;
 * the test creates a module per cell and passes it to that cell's predicate. It then asks for the
 * same types with versions and a role outside the table and expects null. Each result goes into a
 * unique_ptr, so a created module is destroyed before the next one is made.
 */
#include "unifiedprotocol/engine/base_module.h"
#include "unifiedprotocol/engine/module_factory.h"
#include "unifiedprotocol/modules/compositor_module_client.h"
#include "unifiedprotocol/modules/compositor_module_client_v1_1.h"
#include "unifiedprotocol/modules/compositor_module_server.h"
#include "unifiedprotocol/modules/compositor_module_server_v1_1.h"
#include "unifiedprotocol/modules/moderation_module_client.h"
#include "unifiedprotocol/modules/moderation_module_server.h"
#include "unifiedprotocol/modules/pointer_module_client.h"
#include "unifiedprotocol/modules/pointer_module_server.h"
#include "unifiedprotocol/modules/resource_module_client.h"
#include "unifiedprotocol/modules/resource_module_server.h"
#include "unifiedprotocol/modules/white_board_module_client.h"
#include "unifiedprotocol/modules/white_board_module_server.h"
#include "unifiedprotocol/support/fake_platform.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>

namespace unifiedprotocol {
namespace {

// Compares the dynamic type exactly, so an object of a derived class does not pass as its base,
// which a dynamic_cast would let through. The null test comes first because typeid on a
// dereferenced null pointer throws std::bad_typeid.
template <typename T>
bool is(Module* module)
{
    return module && typeid(*module) == typeid(T);
}

TEST(ModuleFactoryTest, TypeRoleVersionTable)
{
    test::FakePlatform platform;
    using Check = std::function<bool(Module*)>;
    const Check none = [](Module* m) { return m == nullptr; };
    struct Row {
        ModuleType type;
        Check v10Client, v10Server, v11Client, v11Server;
    };
    // The compositor changes class between 1.0 and 1.1, while resource and pointer keep theirs.
    // Moderation and whiteboard appear only at 1.1.
    const Row rows[] = {
        {MODULE_PROTOCOL, none, none, none, none},
        {MODULE_BASE, is<BaseModule>, is<BaseModule>, is<BaseModule>, is<BaseModule>},
        {MODULE_AUTHENTICATION, none, none, none, none},
        {MODULE_COMPOSITOR, is<CompositorModuleClient>, is<CompositorModuleServer>, is<CompositorModuleClientV1_1>,
         is<CompositorModuleServerV1_1>},
        {MODULE_RESOURCE, is<ResourceModuleClient>, is<ResourceModuleServer>, is<ResourceModuleClient>,
         is<ResourceModuleServer>},
        {MODULE_POINTER, is<PointerModuleClient>, is<PointerModuleServer>, is<PointerModuleClient>,
         is<PointerModuleServer>},
        {MODULE_MODERATION, none, none, is<ModerationModuleClient>, is<ModerationModuleServer>},
        {MODULE_WHITEBOARD, none, none, is<WhiteBoardModuleClient>, is<WhiteBoardModuleServer>},
        {MODULE_EXTENSION, none, none, none, none},
    };
    for (const auto& row : rows) {
        // The order must match checks below, since index i pairs the two: i = 2 creates a 1.1
        // client and tests it with v11Client.
        const std::pair<Version, RoleType> columns[] = {{Version(1, 0), ROLE_CLIENT},
                                                        {Version(1, 0), ROLE_SERVER},
                                                        {Version(1, 1), ROLE_CLIENT},
                                                        {Version(1, 1), ROLE_SERVER}};
        const Check* checks[] = {&row.v10Client, &row.v10Server, &row.v11Client, &row.v11Server};
        for (int i = 0; i < 4; ++i) {
            std::unique_ptr<Module> module(createModule(row.type, columns[i].second, columns[i].first, &platform, nullptr));
            EXPECT_TRUE((*checks[i])(module.get())) << "type " << row.type << " column " << i;
        }
        for (const Version& version : {Version(2, 0), Version(1, 2), Version(0, 0)})
            for (RoleType role : {ROLE_CLIENT, ROLE_SERVER, static_cast<RoleType>(2)})
                EXPECT_EQ(std::unique_ptr<Module>(createModule(row.type, role, version, &platform, nullptr)), nullptr);
        // With a version the table accepts, the role value 2 alone must be enough to get null.
        EXPECT_EQ(std::unique_ptr<Module>(
                      createModule(row.type, static_cast<RoleType>(2), Version(1, 1), &platform, nullptr)),
                  nullptr);
    }
}

} // namespace
} // namespace unifiedprotocol
