/*
 * Pins the method and member name lists of the protocol's modules against a table of expected
 * counts, then checks single names by their exact spelling. The counts catch a name that was added
 * or dropped, and the prefix check catches a method listed under the wrong module. Mixing up two
 * nearly equal names would pass both, so the second test compares such names with literals.
 */
#include "unifiedprotocol/engine/vocabulary.h"

#include <gtest/gtest.h>

#include <set>

namespace unifiedprotocol {
namespace {

TEST(VocabularyTest, SetSizesAndPrefixes)
{
    struct Set {
        const std::vector<std::string>& methods;
        const std::vector<std::string>& members;
        const char* prefix;
        size_t methodCount;
        size_t memberCount;
    };
    // The counts are written out by hand, so a change to a list has to be repeated here. The two
    // compositor rows share a prefix because the 1.1 names have lists of their own.
    const Set sets[] = {
        {ProtocolNames::Method::all, ProtocolNames::Member::all, "protocol.", 2, 11},
        {AuthenticationNames::Method::all, AuthenticationNames::Member::all, "authentication.", 4, 16},
        {BaseNames::Method::all, BaseNames::Member::all, "base.", 4, 11},
        {CompositorNames::Method::all, CompositorNames::Member::all, "compositor.", 10, 37},
        {CompositorNamesV1_1::Method::all, CompositorNamesV1_1::Member::all, "compositor.", 5, 8},
        {ModerationNames::Method::all, ModerationNames::Member::all, "moderation.", 11, 19},
        {PointerNames::Method::all, PointerNames::Member::all, "pointer.", 4, 16},
        {ResourceNames::Method::all, ResourceNames::Member::all, "resource.", 5, 11},
        {WhiteboardNames::Method::all, WhiteboardNames::Member::all, "whiteboard.", 3, 5},
        {VantaboardNames::Method::all, VantaboardNames::Member::all, "vantaboard.", 2, 7},
    };
    for (const auto& set : sets) {
        EXPECT_EQ(set.methods.size(), set.methodCount) << set.prefix;
        EXPECT_EQ(set.members.size(), set.memberCount) << set.prefix;
        // A set drops repeats, so a member listed twice makes it smaller than the expected count.
        EXPECT_EQ(std::set<std::string>(set.members.begin(), set.members.end()).size(), set.memberCount);
        // Searching backwards from position 0 can match only at the start, so the result is 0 for
        // a proper prefix and npos otherwise.
        for (const auto& method : set.methods)
            EXPECT_EQ(method.rfind(set.prefix, 0), 0u) << method;
    }
}

TEST(VocabularyTest, LookAlikesStayApart)
{
    // The pointer module spells this with a small s in the middle, the compositor with a capital
    // one; JSON keys are case-sensitive, so the two are not interchangeable.
    EXPECT_EQ(PointerNames::Member::sharedsourcesID, "sharedsourcesID");
    EXPECT_EQ(CompositorNames::Member::sharedSourcesID, "sharedSourcesID");
    EXPECT_EQ(CompositorNames::Member::sharedSourceID, "sharedSourceID");
    EXPECT_EQ(ResourceNames::Member::resourcesID, "resourcesID");
    EXPECT_EQ(ResourceNames::Member::resourceID, "resourceID");
    EXPECT_EQ(CompositorNamesV1_1::Method::registerSourceForThumbnails, "compositor.registerSourceForThumbnails");
    EXPECT_EQ(ModerationNames::Method::registerSourcesForThumbnails, "moderation.registerSourcesForThumbnails");
    EXPECT_EQ(ModerationNames::Method::unregisterSourcesForThumbnails, "moderation.unregisterSourcesForThumbnails");
    EXPECT_EQ(ProtocolNames::Member::sessionID, "sessionID");
    EXPECT_EQ(AuthenticationNames::Method::authenticationFailedNotification,
              "authentication.authenticationFailedNotification");
    EXPECT_NE(CompositorNames::Method::setupSource, "Compositor.setupSource");
}

} // namespace
} // namespace unifiedprotocol
