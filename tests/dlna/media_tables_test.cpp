/*
 * Checks the lookups from extension to MIME type and from MIME type to DLNA profile and UPnP
 * class, then the DIDL-Lite text that carries their results. The lookups are compared with tables
 * of exact answers. The DIDL tests fill a MediaDescription, call BuildDidlLite and search the text
 * for the attributes expected of a video, an image and an audio file. At the end xmllint, a
 * separate parser, judges whether the output is well-formed.
 */
#include "dlna/media_tables.h"

#include <gtest/gtest.h>

#include "dlna/didl_lite.h"
#include "dlna/support/scratch.h"

namespace dlna {
namespace {

// classIn goes into the lookup's in-out class argument, and classOut is what must be there
// afterwards.
struct MimeCase {
  const char* extension;
  int classIn;
  const char* mime;
  int classOut;
};

TEST(MediaTables, ExtensionLookupFollowsTheRequestedClass) {
  // The requested class narrows the search: MP4 is video/mp4 when the class is open but audio/mp4
  // when audio is asked for. An extension unknown to the requested class, such as mp4 as an image,
  // falls back to application/octet-stream and sets the class to 3. Letter case does not matter,
  // as JpEg shows.
  const MimeCase cases[] = {
      {"MP4", kMediaOther, "video/mp4", kMediaVideo},       {"MP4", kMediaAudio, "audio/mp4", kMediaAudio},
      {"mp4", kMediaImage, "application/octet-stream", 3},  {"pdf", kMediaOther, "application/octet-stream", 3},
      {"3gp", kMediaAudio, "audio/3gpp", kMediaAudio},      {"rm", kMediaOther, "video/vnd.rn-realvideo", 0},
      {"aif", kMediaAudio, "audio/x-aiff", kMediaAudio},    {"png", kMediaOther, "image/png", kMediaImage},
      {"JpEg", kMediaImage, "image/jpeg", kMediaImage},     {"", kMediaOther, "application/octet-stream", 3},
      {"mp3", kMediaVideo, "application/octet-stream", 3},  {"manifest", 3, "application/octet-stream", 3},
  };
  for (const MimeCase& c : cases) {
    // A copy, because the lookup writes the class it settled on through the pointer.
    int mediaClass = c.classIn;
    EXPECT_EQ(MimeTypeFromExtension(c.extension, &mediaClass), c.mime) << c.extension << " " << c.classIn;
    EXPECT_EQ(mediaClass, c.classOut) << c.extension;
  }
}

TEST(MediaTables, ProfileRowsAndUpnpClasses) {
  // IMAGE/PNG shows that case is ignored, and audio/L16 is looked up with its parameters. Types
  // without a profile give "*", while video/quicktime has a row but no DLNA.ORG_PN in it.
  const std::pair<const char*, const char*> rows[] = {
      {"video/mp4", "DLNA.ORG_PN=MPEG4_P2_MP4_SP_AAC;DLNA.ORG_OP=01;DLNA.ORG_CI=0"},
      {"IMAGE/PNG", "DLNA.ORG_PN=PNG_LRG;DLNA.ORG_OP=01;DLNA.ORG_FLAGS=00d00000000000000000000000000000"},
      {"audio/L16;rate=44100;channels=2",
       "DLNA.ORG_PN=LPCM;DLNA.ORG_OP=01;DLNA.ORG_CI=1;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
      {"video/3gpp", "DLNA.ORG_PN=AMR_3GPP;DLNA.ORG_OP=11;DLNA.ORG_FLAGS=01700000000000000000000000000000"},
      {"video/quicktime", "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01500000000000000000000000000000"},
      {"audio/x-aiff", "*"}, {"video/webm", "*"}, {"image/bmp", "*"}, {"application/pdf", "*"},
  };
  for (const auto& row : rows) EXPECT_EQ(DlnaProfileFromMime(row.first), row.second) << row.first;
  EXPECT_EQ(UpnpClassFromMime("audio/mpeg"), "object.item.audioItem.musicTrack");
  EXPECT_EQ(UpnpClassFromMime("video/avi"), "object.item.videoItem");
  EXPECT_EQ(UpnpClassFromMime("image/gif"), "object.item.imageItem.photo");
  EXPECT_EQ(UpnpClassFromMime("application/pdf"), "object.item");
}

TEST(DidlLite, DurationsAndAttributes) {
  // 3725 is 1 * 3600 + 2 * 60 + 5. The next value shows that hours grow to three digits instead of
  // wrapping.
  EXPECT_EQ(FormatDidlDuration(3725), "01:02:05");
  EXPECT_EQ(FormatDidlDuration(360000), "100:00:00");

  MediaDescription video;
  // With the class left open, BuildDidlLite works it out from the extension and writes it back, as
  // the mediaClass check below confirms.
  video.mediaClass = kMediaOther;
  video.extension = "mp4";
  // An unknown duration is not left out for a video but written as 59:59:59.
  video.duration = kUnknownDuration;
  video.fileSize = 5000000000ULL;  // above 32 bits
  std::string didl;
  ASSERT_TRUE(BuildDidlLite(&video, "http://10.0.0.2:1041/media/x.mp4", &didl));
  EXPECT_EQ(video.mediaClass, kMediaVideo);
  // rfind from position 0 can match only at the very start, so this is a prefix test.
  EXPECT_EQ(didl.rfind("<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
                       "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
                       "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
                       "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"><item id=\"/external/media/3343\" "
                       "parentID=\"/external/media/\" restricted=\"1\"><upnp:class>object.item.videoItem</upnp:class>",
                       0),
            0u)
      << didl;
  EXPECT_NE(didl.find("<upnp:albumArtURI>Unknown Album URI</upnp:albumArtURI>"), std::string::npos) << didl;
  EXPECT_NE(didl.find("<res protocolInfo=\"http-get:*:video/mp4:DLNA.ORG_PN=MPEG4_P2_MP4_SP_AAC;DLNA.ORG_OP=01;"
                      "DLNA.ORG_CI=0\" duration=\"59:59:59\" size=\"5000000000\">"),
            std::string::npos)
      << didl;
  EXPECT_EQ(didl.find("<?xml"), std::string::npos);

  MediaDescription image;
  image.mediaClass = kMediaImage;
  image.extension = "png";
  image.fileSize = 10;
  image.resolution = "64x48";
  ASSERT_TRUE(BuildDidlLite(&image, "http://h/a.png", &didl));
  EXPECT_EQ(didl.find("duration="), std::string::npos);
  // One search string for both attributes also fixes their order and that nothing stands between
  // them.
  EXPECT_NE(didl.find("size=\"10\" resolution=\"64x48\""), std::string::npos) << didl;

  MediaDescription audio;
  audio.mediaClass = kMediaAudio;
  audio.extension = "mp3";
  audio.duration = 80;
  audio.bitRate = 128000;
  ASSERT_TRUE(BuildDidlLite(&audio, "http://h/a.mp3", &didl));
  EXPECT_EQ(didl.find("albumArtURI"), std::string::npos);
  EXPECT_NE(didl.find("duration=\"00:01:20\" bitrate=\"128000\""), std::string::npos) << didl;

  // The prefix puts nine characters on top of kMaxMediaUrl, so the URL is too long and the build
  // must fail.
  EXPECT_FALSE(BuildDidlLite(&audio, "http://h/" + std::string(kMaxMediaUrl, 'a'), &didl));
}

// Hostile names and URLs still give well-formed XML (xmllint, independent).
TEST(DidlLite, WellFormedForAnyUrl) {
  if (!dlnatest::haveTool("xmllint")) GTEST_SKIP() << "xmllint missing";
  dlnatest::ScratchDir dir;
  // Markup characters and both kinds of quote, then UTF-8 bytes beyond ASCII, then "]]>", which
  // XML forbids in plain character data.
  const char* urls[] = {"http://10.0.0.2:1041/media/a&b<c>\"d'.mp4", "http://10.0.0.2:1041/\xc3\xa9t\xc3\xa9.mp4",
                        "http://10.0.0.2:1041/]]><x/>"};
  int n = 0;
  for (const char* url : urls) {
    MediaDescription m;
    m.extension = "mp4";
    m.duration = 10;
    std::string didl;
    ASSERT_TRUE(BuildDidlLite(&m, url, &didl));
    const std::string path = dir.file("d" + std::to_string(n++) + ".xml");
    FILE* f = fopen(path.c_str(), "wb");
    fwrite(didl.data(), 1, didl.size(), f);
    // Closing flushes the buffered text, which xmllint must find complete in the file.
    fclose(f);
    std::string out;
    // With --noout the parsed tree is not printed, so out holds just the complaints for the
    // failure message.
    EXPECT_EQ(dlnatest::run({"xmllint", "--noout", path}, &out), 0) << out << didl;
  }
}

}  // namespace
}  // namespace dlna
