// The extended-desktop grabber and its image: buffer rules per pixel format,
// the picture it turns into, and a grab of the primary screen compared with
// what xwd reads from the same X server.

#include "capture/services/eds_desktop.h"

#include "capture/support/app_log_recorder.h"
#include "capture/support/x_server.h"

#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace {

using capture_test::AppLogRecorder;

// One image object runs through the whole table, so each row also shows that the values of the row
// before are replaced and not added to.
TEST(EDSScreenGrabberImage, BufferFollowsFormatAndSize)
{
    AppLogRecorder& log = AppLogRecorder::Instance();
    const size_t mark = log.Mark();
    EDSScreenGrabberImage image;
    // Formats 4 and 5 take 4 bytes a pixel: 10 * 4 = 40 a row, 200 for 5 rows. Format 13 takes 3,
    // with rows rounded up to a multiple of four, so a single pixel still occupies 4 bytes. Format
    // 7 is not known: the call succeeds but leaves stride, depth and size at zero.
    const struct {
        int width, height, format;
        int stride, bytesPerPixel;
        size_t size;
    } cases[] = {
        {10, 5, 4, 40, 4, 200},
        {10, 5, 5, 40, 4, 200},
        {10, 5, 13, 32, 3, 160},  // 30 bytes a row, padded to 32
        {1, 1, 13, 4, 3, 4},
        {10, 5, 7, 0, 0, 0},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(image.mpSetProperties(c.width, c.height, c.format));
        EXPECT_EQ(image.stride(), c.stride) << c.format;
        EXPECT_EQ(image.bytesPerPixel(), c.bytesPerPixel);
        EXPECT_EQ(image.size(), c.size);
        // Only a lower bound holds here, because a buffer kept from a larger row can exceed what
        // this one needs.
        EXPECT_GE(image.capacity(), c.size);
    }
    EXPECT_TRUE(log.SaidSince(mark, "Unhandled image format 7 in EDSScreenGrabberImage::mpSetProperties."));

    // Growing allocates a zeroed buffer; shrinking and repeating keep it.
    ASSERT_TRUE(image.mpSetProperties(64, 64, 4));
    // 64 * 64 * 4 = 16384 bytes is more than the 200 the table needed at most, so the call above
    // had to allocate.
    uint8_t* buffer = image.data();
    EXPECT_TRUE(std::all_of(buffer, buffer + image.size(), [](uint8_t b) { return b == 0; }));
    ASSERT_TRUE(image.mpSetProperties(64, 64, 4));
    // 8 rows of 24 bytes are 192, which fits the buffer already held.
    ASSERT_TRUE(image.mpSetProperties(8, 8, 13));
    EXPECT_EQ(image.data(), buffer);

    // The byte count does not fit 32 bits, so the logged number also proves the product is
    // computed wider. After the failure no capacity is left over from the earlier buffer.
    EXPECT_FALSE(image.mpSetProperties(100000, 100000, 4));
    EXPECT_EQ(image.capacity(), 0u);
    EXPECT_TRUE(log.SaidSince(mark, "Could not allocate 40000000000 bytes for image with format 100000:100000:4."));
}

TEST(EDSScreenGrabberImage, BecomesAPictureOfItsSizeAndFormat)
{
    EDSScreenGrabberImage image;
    ASSERT_TRUE(image.mpSetProperties(3, 2, EDSScreenGrabberImage::kFormatRgb888));
    // Each byte holds its own offset, so a colour tells where it was read: pixel (1, 1) starts at
    // 12 + 1 * 3 = 15.
    for (size_t i = 0; i < image.size(); ++i)
        image.data()[i] = static_cast<uint8_t>(i);
    const QImage picture = image.toQImage();
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.format(), QImage::Format_RGB888);
    EXPECT_EQ(picture.pixel(1, 1), qRgb(15, 16, 17));  // row 1 starts at the 12-byte stride
    EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 1, 2));

    EDSScreenGrabberImage unknown;
    unknown.mpSetProperties(3, 2, 7);
    EXPECT_TRUE(unknown.toQImage().isNull());
}

int64_t FixedClock(void* user) { return *static_cast<int64_t*>(user); }

TEST(EDSDesktop, GrabsThePrimaryScreenAsXwdSeesIt)
{
    std::string whyNot;
    const std::string display = capture_test::SharedXServer(&whyNot);
    if (display.empty())
        GTEST_SKIP() << whyNot;
    if (!testsupport::toolAvailable("xwd"))
        GTEST_SKIP() << "xwd is not installed (package x11-apps)";
    capture_test::Painter painter(display);
    ASSERT_NE(painter.display(), nullptr);
    painter.PaintRoot(11);
    // The pointer goes to the last pixel of the screen, outside the compared columns, which end
    // before 1200, so a drawn cursor cannot count as a mismatch.
    painter.WarpPointer(1279, 719);

    EDSDesktop desktop;
    EDSScreenGrabberImage image;
    int64_t now = 424242;
    image.setClock(&FixedClock, &now);
    bool grabbed = false;
    for (int round = 0; round < 2; ++round) {
        // Called by name through Qt's meta-object; the direct connection runs it in this thread,
        // so `grabbed` is set on return. The second round reuses the filled image.
        ASSERT_TRUE(QMetaObject::invokeMethod(&desktop, "mfGrabScreenHelper", Qt::DirectConnection,
                                              Q_RETURN_ARG(bool, grabbed), Q_ARG(bool, round == 1),
                                              Q_ARG(bool, false), Q_ARG(EDSScreenGrabberImage*, &image)));
        ASSERT_TRUE(grabbed);
    }
    EXPECT_EQ(image.timestamp(), 424242);
    ASSERT_EQ(image.width(), 1280);
    ASSERT_EQ(image.height(), 720);
    EXPECT_EQ(image.format(), EDSScreenGrabberImage::kFormatRgb32);

    const capture_test::RgbImage expected = capture_test::DumpWithXwd(display);
    ASSERT_EQ(expected.width, 1280);
    int mismatches = 0;
    for (int y = 0; y < 720; y += 7)
        for (int x = 0; x < 1200; x += 13) {
            const uint8_t* p = image.data() + static_cast<size_t>(y) * image.stride() + x * 4;
            // In memory a pixel is blue, green, red and an unused byte.
            const uint32_t rgb = (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
            mismatches += rgb != expected.at(x, y);
        }
    EXPECT_EQ(mismatches, 0);
}

TEST(EDSDesktop, WithoutADisplayTheImageIsEmptyAndBlack)
{
    const char* old = std::getenv("DISPLAY");
    // Copied, because setenv may invalidate the pointer getenv returned.
    const std::string saved = old ? old : "";
    setenv("DISPLAY", ":-1", 1);
    EDSDesktop desktop;
    EDSScreenGrabberImage image;
    EXPECT_TRUE(desktop.mfGrabScreenHelper(false, false, &image));
    EXPECT_EQ(image.width(), 0);
    EXPECT_EQ(image.size(), 0u);
    // The environment belongs to the whole process, so an unset variable is unset again and not
    // left empty.
    if (old)
        setenv("DISPLAY", saved.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

} // namespace
