// The list models as views see them (Qt's own model tester watches every
// change), and the thumbnail provider's picture reaching a QML Image.
#include <gtest/gtest.h>

#include "app/device_list_model.h"
#include "app/moderation_image_provider.h"
#include "app/moderation_stream.h"
#include "app/moderation_stream_list_model.h"
#include "engine/device.h"

#include <QAbstractItemModelTester>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// Checks two list models and an image provider through the calls a view makes. Both fixtures pair
// a fresh model with a QAbstractItemModelTester in Fatal mode, so a model that breaks the
// row-change protocol aborts the run even where no expectation looks. Device rows point at objects
// the fixture keeps, while streams are handed to their model, which deletes them on removal. The
// thumbnail tests store an image by stream id and read it back by row, first from the provider
// directly and then through a QML engine and a rendered window.
class DeviceListModelTest : public ::testing::Test {
protected:
    DeviceListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
    // Owns the devices the rows point to. Members are destroyed in reverse order, so these go
    // before the tester and the model.
    std::vector<std::unique_ptr<Device>> devices;

    // The returned pointer is borrowed. It stays valid when the vector grows, because only the
    // unique_ptrs move, not the devices.
    Device* make(const char* name, const char* ip, Device::ReceiverType type = Device::UNKNOWN)
    {
        devices.push_back(std::make_unique<Device>(QString::fromLatin1(name), QString::fromLatin1(ip), type));
        return devices.back().get();
    }
};

TEST_F(DeviceListModelTest, RolesLookUpsAndTheMapOfARow)
{
    // Qt::UserRole is 256, so the model's own roles start one above it.
    EXPECT_EQ(model.roleNames().value(257), "name");
    EXPECT_EQ(model.roleNames().value(258), "ip");
    EXPECT_EQ(model.roleNames().value(259), "type");
    model.appendDevice(make("Room A", "10.0.0.1", Device::PV_HW_TRUX));
    model.appendDevice(make("Room B", "10.0.0.2"));
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.getDeviceIndexByIP("10.0.0.2"), 1);
    EXPECT_EQ(model.getDeviceIndexByIP("10.0.0.3"), -1);
    EXPECT_EQ(model.getDeviceIndexByName("Room A"), 0);
    EXPECT_EQ(model.getDeviceIndexByName("room a"), -1) << "names compare exactly";
    const QVariantMap row = model.get(0);
    EXPECT_EQ(row.value("name").toString(), "Room A");
    EXPECT_EQ(row.value("ip").toString(), "10.0.0.1");
    EXPECT_EQ(row.value("type").toInt(), static_cast<int>(Device::PV_HW_TRUX));
    // Passes both for a map without the key and for a key holding an invalid value.
    EXPECT_FALSE(model.get(7).value("name").isValid()) << "a row outside the list reads as undefined";
    EXPECT_FALSE(model.data(model.index(0, 0), Qt::DisplayRole).isValid());
    // Only "name" and "ip" are compared.
    EXPECT_TRUE(model.contains({{"name", "Room B"}, {"ip", "10.0.0.2"}, {"type", 9}, {"other", "x"}}));
    // The name of row 1 with the address of row 0: both values have to match in the same row.
    EXPECT_FALSE(model.contains({{"name", "Room B"}, {"ip", "10.0.0.1"}}));
}

TEST_F(DeviceListModelTest, AppendRemoveAndClearAsAViewSeesThem)
{
    // The spies are set up before the first append, so their totals cover the whole test.
    QSignalSpy count(&model, &DeviceListModel::countChanged);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    Device* first = make("Room", "10.0.0.1");
    model.appendDevice(first);
    model.appendDevice(make("Room", "10.0.0.1"));
    EXPECT_EQ(model.rowCount(), 1) << "the same name and address are listed once";
    EXPECT_EQ(count.count(), 1);
    model.appendDevice(make("Other name", "10.0.0.1"));
    // A null device is ignored: of the four appends only the first and the third insert a row,
    // hence two rows and two rowsInserted.
    model.appendDevice(nullptr);
    EXPECT_EQ(model.rowCount(), 2) << "the same address under another name is another row";
    EXPECT_EQ(inserted.count(), 2);

    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    model.removeDevice(-1);
    // With two rows the valid indexes are 0 and 1, so -1 and 2 are the nearest ones outside on
    // either side.
    model.removeDevice(2);
    EXPECT_EQ(removed.count(), 0);
    EXPECT_EQ(count.count(), 2) << "a row outside the list changes nothing";
    model.removeDevice(0);
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(model.getDevice(0)->getName(), "Other name");
    EXPECT_EQ(model.getDevice(5), nullptr);

    // Forgets the recorded signals, so the count below belongs to clear() alone: one countChanged
    // for the whole list.
    count.clear();
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_EQ(count.count(), 1);
    // This device left the list through removeDevice(0), and reading it is valid only because the
    // fixture still owns it.
    EXPECT_EQ(first->getName(), "Room") << "the model leaves its devices alone";
}

TEST_F(DeviceListModelTest, ANameLearntLaterReachesTheRow)
{
    Device* device = make("", "10.0.0.9");
    model.appendDevice(device);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    device->setName("Lobby");
    // The change may be signalled inside setName or later from the event loop. The count is looked
    // at first because wait() needs a new emission and would time out on one that has already
    // come.
    ASSERT_TRUE(changed.count() == 1 || changed.wait(2000));
    EXPECT_EQ(model.get(0).value("name").toString(), "Lobby");
}

// Needs no owner for its streams, unlike the device fixture, because the model takes them over.
class StreamModelTest : public ::testing::Test {
protected:
    ModerationStreamListModel model;
    QAbstractItemModelTester tester{&model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(StreamModelTest, RolesAndRows)
{
    const QHash<int, QByteArray> roles = model.roleNames();
    const char* names[] = {"clientID", "streamID", "name", "thumbnail", "status", "displayMode"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(roles.value(257 + i), names[i]);
    model.appendStream(new ModerationStream(7, 70, "Alice", ModerationStream::STOPPED, ModerationStream::AUTO_SCREEN));
    const QVariantMap row = model.get(0);
    EXPECT_EQ(row.value("clientID").toInt(), 7);
    EXPECT_EQ(row.value("streamID").toInt(), 70);
    EXPECT_EQ(row.value("name").toString(), "Alice");
    // A stream starts with a null image, which stays until refreshStreamThumbnail finds its stream
    // id.
    EXPECT_TRUE(row.value("thumbnail").value<QImage>().isNull());
    EXPECT_EQ(row.keys().size(), 6);
    EXPECT_TRUE(model.get(3).isEmpty() || !model.get(3).value("name").isValid());
}

TEST_F(StreamModelTest, StatusThumbnailAndRemovalByStreamId)
{
    // A QPointer turns null when its object is deleted, so the test can see deletion without
    // touching freed memory. The first and third streams share id 10 under different client ids on
    // purpose.
    QPointer<ModerationStream> a = new ModerationStream(1, 10, "A", 0, 0);
    QPointer<ModerationStream> b = new ModerationStream(2, 11, "B", 0, 0);
    QPointer<ModerationStream> c = new ModerationStream(3, 10, "C", 0, 0);
    model.appendStream(a);
    model.appendStream(b);
    model.appendStream(c);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.refreshSingleStreamStatus(11, ModerationStream::PLAYING, ModerationStream::FULL_SCREEN);
    EXPECT_EQ(model.get(1).value("status").toInt(), static_cast<int>(ModerationStream::PLAYING));
    EXPECT_EQ(model.get(1).value("displayMode").toInt(), static_cast<int>(ModerationStream::FULL_SCREEN));
    QImage red(4, 3, QImage::Format_RGB32);
    red.fill(Qt::red);
    model.refreshStreamThumbnail(10, red);
    EXPECT_EQ(model.get(0).value("thumbnail").value<QImage>().size(), QSize(4, 3));
    EXPECT_TRUE(model.get(2).value("thumbnail").value<QImage>().isNull()) << "only the first stream of that id";
    // One signal for the status refresh, although it changes two roles, and one for the thumbnail.
    EXPECT_EQ(changed.count(), 2);
    model.refreshStreamThumbnail(99, red);
    model.refreshSingleStreamStatus(99, 1, 1);
    EXPECT_EQ(changed.count(), 2) << "an unknown stream id changes nothing";

    // Unlike the thumbnail refresh, removal does not stop at the first match: rows 0 and 2 go and
    // only "B" is left. No event loop runs before the pointers are checked, so the deletion has to
    // be immediate.
    model.removeStreamByStreamID(10);
    EXPECT_EQ(model.rowCount(), 1) << "both streams of that id go";
    EXPECT_TRUE(a.isNull() && c.isNull()) << "and are deleted";
    EXPECT_FALSE(model.removeStream(4));
    model.clear();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(b.isNull());
}

TEST(ThumbnailProvider, RowsAndIdsThatAreNotNumbers)
{
    ModerationStreamListModel model;
    ModerationImageProvider provider(&model);
    QSize size;
    EXPECT_TRUE(provider.requestImage("0", &size, QSize()).isNull()) << "nothing before a thumbnail arrived";
    model.appendStream(new ModerationStream(1, 10, "A", 0, 0));
    EXPECT_TRUE(provider.requestImage("0", &size, QSize()).isNull());
    QImage picture(8, 6, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    model.refreshStreamThumbnail(10, picture);
    // The requested size of 2 by 2 is not applied; the picture comes back as stored.
    EXPECT_EQ(provider.requestImage("0", &size, QSize(2, 2)).size(), QSize(8, 6)) << "at its own size";
    EXPECT_EQ(provider.requestImage("abc", &size, QSize()).size(), QSize(8, 6)) << "not a number: row 0";
    EXPECT_TRUE(provider.requestImage("1", &size, QSize()).isNull());
    // "-1" does parse as a number, so it gets no fallback to row 0 like "abc" and is refused as a
    // row outside the list.
    EXPECT_TRUE(provider.requestImage("-1", &size, QSize()).isNull());
}

// What an item shows, as the scene graph draws it.
QImage grab(QQuickItem* item)
{
    QSharedPointer<QQuickItemGrabResult> result = item->grabToImage();
    if (!result)
        return QImage();
    bool ready = false;
    QObject::connect(result.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
    // The grab completes only after a later frame, so the event loop has to run while waiting. A
    // timeout gives a null image, as does an item that cannot be grabbed.
    if (!QTest::qWaitFor([&] { return ready; }, 10000))
        return QImage();
    return result->image();
}

// The thumbnail of a row reaches a QML Image through "image://thumbnails/",
// and a new thumbnail replaces it when the delegate reloads the source.
TEST(ThumbnailProvider, ThePictureReachesAQmlImage)
{
    // Declared before the engine so that it outlives it: the engine owns the provider, and the
    // provider keeps using this model.
    ModerationStreamListModel model;
    QQmlEngine engine;
    engine.addImageProvider("thumbnails", new ModerationImageProvider(&model));
    model.appendStream(new ModerationStream(1, 10, "A", 1, 0));
    QImage green(40, 30, QImage::Format_RGB32);
    green.fill(QColor(0, 200, 0));
    model.refreshStreamThumbnail(10, green);

    QQmlComponent component(&engine);
    // With cache off, loading the same URL a second time asks the provider again; a cached picture
    // would keep showing the old thumbnail.
    component.setData("import QtQuick 2.15\nimport QtQuick.Window 2.15\n"
                      "Window { width: 40; height: 30; visible: true; color: 'black'\n"
                      "  Image { objectName: 'thumb'; anchors.fill: parent; cache: false;\n"
                      "          source: 'image://thumbnails/0' } }",
                      QUrl("qrc:/thumbnail_test.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    auto* window = qobject_cast<QQuickWindow*>(root.get());
    ASSERT_NE(window, nullptr);
    auto* image = window->findChild<QQuickItem*>("thumb");
    ASSERT_NE(image, nullptr);
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1 /* Image.Ready */, 10000);
    EXPECT_EQ(image->property("sourceSize").toSize(), QSize(40, 30));
    // Grabbing needs a window that is being drawn. The image fills the 40 by 30 window, so pixel
    // (20, 15) is its centre.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 10000));
    QImage shown = grab(image);
    ASSERT_FALSE(shown.isNull());
    EXPECT_EQ(shown.pixelColor(20, 15), QColor(0, 200, 0));

    // A new picture: the delegate clears the source and sets it again.
    QImage blue(40, 30, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 220));
    model.refreshStreamThumbnail(10, blue);
    // Setting an unchanged URL would not reload anything. Clearing it first also takes the status
    // away from Ready, so the wait below cannot succeed on the old picture.
    image->setProperty("source", QUrl());
    image->setProperty("source", QUrl("image://thumbnails/0"));
    QTRY_COMPARE_WITH_TIMEOUT(image->property("status").toInt(), 1, 10000);
    shown = grab(image);
    EXPECT_EQ(shown.pixelColor(20, 15), QColor(0, 0, 220));
}

TEST(ModerationStreamType, TheQmlSeesItsEnumerations)
{
    // Has to come before the component is created, since the import of ModerationStream 1.0 is
    // resolved against registered types.
    ModerationStream::registerQmlType();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.15\nimport ModerationStream 1.0\n"
                      "QtObject { property var values: [ModerationStream.PLAYING, ModerationStream.FULL_SCREEN,\n"
                      "  ModerationStream.OS_Linux, ModerationStream.PT_UnifiedProtocol, ModerationStream.OS_UNKONOWN] }",
                      QUrl("qrc:/enums.qml"));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    const QVariantList values = root->property("values").toList();
    // Stops here on a wrong size, because the checks below index the list directly.
    ASSERT_EQ(values.size(), 5);
    EXPECT_EQ(values[0].toInt(), 1);
    EXPECT_EQ(values[1].toInt(), 2);
    EXPECT_EQ(values[2].toInt(), 70);
    EXPECT_EQ(values[3].toInt(), 20);
    EXPECT_EQ(values[4].toInt(), 0);
}

} // namespace
