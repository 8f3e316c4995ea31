// Compositor enumerations and record defaults.
#include "unifiedprotocol/modules/compositor_records.h"

#include <gtest/gtest.h>

using namespace unifiedprotocol;

// Each text goes through five converters, so a row also pins what the other four give for text
// they don't know: 1 for the source type, 0 for the rest. Matching is exact and case-sensitive:
// "full" gives layout 1, while "Full" gives 0, and "slide" does not match "slideDown".
TEST(CompositorTypes, TextToNumberTables)
{
    struct Case {
        std::string text;
        int sourceType, encryption, layout, transition, state;
    };
    const Case cases[] = {
        {"audio/video", 0, 0, 0, 0, 0},
        {"slideShow", 1, 0, 0, 0, 0},
        {"SlideShow", 1, 0, 0, 0, 0},
        {"video", 1, 0, 0, 0, 0},
        {"", 1, 0, 0, 0, 0},
        {"SALSA20", 1, 2, 0, 0, 0},
        {"NULL", 1, 1, 0, 0, 0},
        {"INVALID", 1, 0, 0, 0, 0},
        {"salsa20", 1, 0, 0, 0, 0},
        {"quadrant4", 1, 0, 5, 0, 0},
        {"quadrant5", 1, 0, 0, 0, 0},
        {"Full", 1, 0, 0, 0, 0},
        {"full", 1, 0, 1, 0, 0},
        {"slideDown", 1, 0, 0, 7, 0},
        {"slide", 1, 0, 0, 0, 0},
        {"sharing", 1, 0, 0, 0, 2},
        {"visible", 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        // The text is streamed into each check because a failure would otherwise show two numbers
        // without naming the row.
        EXPECT_EQ(stringToSourceType(c.text), c.sourceType) << c.text;
        EXPECT_EQ(stringToEncryptionType(c.text), c.encryption) << c.text;
        EXPECT_EQ(stringToLayoutOption(c.text), c.layout) << c.text;
        EXPECT_EQ(stringToTransition(c.text), c.transition) << c.text;
        EXPECT_EQ(stringToSourceState(c.text), c.state) << c.text;
    }
}

TEST(CompositorTypes, NumberToTextTables)
{
    // Layouts run from 0 to 5, so 6 is the first value past the end. It must give empty text, as
    // must -1 below the transitions.
    EXPECT_EQ(layoutOptionToString(static_cast<LayoutOption>(6)), "");
    EXPECT_EQ(transitionToString(static_cast<TransitionType>(-1)), "");
    EXPECT_EQ(encryptionTypeToString(ENCRYPTION_INVALID), "INVALID");
    EXPECT_EQ(encryptionTypeToString(ENCRYPTION_SALSA20), "SALSA20");
    EXPECT_EQ(sourceTypeToString(SOURCE_TYPE_AUDIO_VIDEO), "audio/video");
    EXPECT_EQ(sourceStateToString(SOURCE_STATE_SHARING), "sharing");
    EXPECT_EQ(sourceStateToString(static_cast<SourceState>(3)), "");
    // Each value must survive the trip to text and back. Unknown text reads as 0, so a missing or
    // misspelt name for 1 to 7 shows up as a mismatch.
    for (int i = 0; i <= 7; ++i)
        EXPECT_EQ(stringToTransition(transitionToString(static_cast<TransitionType>(i))), i);
    for (int i = 0; i <= 5; ++i)
        EXPECT_EQ(stringToLayoutOption(layoutOptionToString(static_cast<LayoutOption>(i))), i);
}

TEST(CompositorTypes, RecordDefaults)
{
    SenderSourceParams source;
    EXPECT_EQ(source.type, SOURCE_TYPE_SLIDE_SHOW);
    EXPECT_TRUE(source.primary && source.interactive);
    EXPECT_EQ(source.horResolution, 1920u);
    EXPECT_EQ(source.verResolution, 1080u);
    EXPECT_TRUE(source.id.empty() && source.name.empty());

    ReceiverCapability capability;
    EXPECT_EQ(capability.mediaPort, 6545);
    EXPECT_FALSE(capability.canPlayAudio || capability.canReplaceSource || capability.canRotateSource);
    EXPECT_EQ(capability.maximumFPS, 0u);
    EXPECT_TRUE(capability.sourceTypes.empty() && capability.layoutOptions.empty() &&
                capability.transitions.empty() && capability.displays.empty() && capability.encryptions.empty());

    RegisterSourceForThumbnailParams thumbnails;
    EXPECT_EQ(thumbnails.horResolution, 500u);
    EXPECT_EQ(thumbnails.timeInterval, 500u);
    EXPECT_EQ(thumbnails.mimeType, MIME_IMAGE_JPG);
    // Until it is filled in, a reply counts as not received and carries an error code, so a
    // default record cannot pass for a success.
    ShareSourceReplyV1_1 reply;
    EXPECT_FALSE(reply.received);
    EXPECT_EQ(reply.code, ERR_INVALID);
}
