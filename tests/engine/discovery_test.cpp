// Discovery through the engine, inside network namespaces (nothing leaves
// them): receivers announced by the discovery tests' broadcast responders
// become devices named and typed by the receiver-type table; the first
// generation's discoverer stops five seconds after the last start; and an
// engine that did not start the discovery leaves it on when it goes.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "discovery/device_discovery.h"
#include "discovery/support/broadcast_responder.h"
#include "discovery/support/wire_builders.h"
#include "engine/support/engine_kit.h"
#include "support/netns_lab.h"
#include "support/support.h"

using namespace enginetest;
using discoverytest::BroadcastResponder;
using testsupport::NetnsEntry;
using testsupport::NetnsLab;

namespace {

constexpr int kReceivers = 8;

#define SKIP_WITHOUT_NAMESPACES(lab) \
  if (!(lab).skipReason().empty()) GTEST_SKIP() << "network namespaces unavailable: " << (lab).skipReason()

struct Announced {
  std::uint32_t product, vendor;
  std::string hostName, ssid;
  Device::ReceiverType type;
  std::string shownName;
};

std::string JsonReply(const Announced& a) {
  char text[512];
  std::snprintf(text, sizeof text,
                R"(lmc2disr{"BaseunitProperty":{"HostName":"%s","WiFiSSID":"%s","VendorID":%u,"ProductID":%u},)"
                R"("CommonProperty":"{\"ProtocolType\":20}"})",
                a.hostName.c_str(), a.ssid.c_str(), a.vendor, a.product);
  return text;
}

// Devices the engine announced, by address; events run while waiting.
std::map<std::string, Device*> AppendedByAddress(const Recorder& recorder) {
  std::map<std::string, Device*> byAddress;
  for (Device* device : recorder.appended()) byAddress[device->getIp().toStdString()] = device;
  return byAddress;
}

bool WaitForAddresses(const Recorder& recorder, const std::set<std::string>& addresses,
                      std::chrono::milliseconds limit) {
  return testsupport::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        const auto byAddress = AppendedByAddress(recorder);
        for (const std::string& a : addresses)
          if (!byAddress.count(a)) return false;
        return true;
      },
      limit);
}

std::vector<Announced> TableRows() {
  const std::vector<std::tuple<std::uint32_t, std::uint32_t, Device::ReceiverType>> table = {
      {0x100, 0x20000000, Device::PV_SW_ANDROID},   {0x200, 0x20000000, Device::PV_SW_IOS},
      {0x300, 0x20000000, Device::PV_SW_WINDOWS},   {0x400, 0x20000000, Device::PV_SW_MAC},
      {0x9120, 0x20000050, Device::PV_HW_PROJECTOR}, {0x9610, 0x20000050, Device::PV_HW_PROJECTOR},
      {0x8880, 0x20000050, Device::PV_HW_PROJECTOR}, {0x42200, 0x20000090, Device::PV_HW_PROJECTOR},
      {0x43200, 0x20000090, Device::PV_HW_PROJECTOR}, {0x77000, 0x20000090, Device::PV_HW_PROJECTOR},
      {0x9000, 0x20000090, Device::PV_HW_PROJECTOR}, {0x3200, 0x20000090, Device::PV_HW_PROJECTOR},
      {0x5200, 0x20000090, Device::PV_HW_PROJECTOR}, {0x100, 0x200000A0, Device::PV_SW_ANDROID},
      {0x101, 0x200000A0, Device::PV_SW_ANDROID},   {0x10, 0x200000E0, Device::PV_SW_ANDROID},
      {0x10, 0x20000030, Device::SHARP_TV},         {0x10, 0x20000800, Device::PV_SW_WINDOWS},
      {0x20, 0x20000800, Device::PV_SW_WINDOWS},    {0x40, 0x20000800, Device::PV_SW_WINDOWS},
      {0x80, 0x20000800, Device::PV_SW_MAC},        {0x20, 0x20000200, Device::PV_SW_ANDROID},
      {0x40, 0x20000200, Device::PV_SW_ANDROID},    {0x80, 0x20000200, Device::PV_SW_WINDOWS},
      {0x110, 0x20000200, Device::PV_SW_WINDOWS},   {0x120, 0x20000200, Device::PV_SW_WINDOWS},
      {0x140, 0x20000200, Device::PV_SW_MAC},       {0x10, 0x20000400, Device::PV_SW_ANDROID},
      {0x20, 0x20000400, Device::PV_SW_ANDROID},    {0x40, 0x20000400, Device::PV_SW_WINDOWS},
      {0x80, 0x20000400, Device::PV_SW_WINDOWS},    {0x110, 0x20000400, Device::PV_SW_MAC},
      {0x120, 0x20000400, Device::PV_SW_MAC},       {0x10, 0x20001000, Device::PV_SW_WINDOWS},
      {0x20, 0x20001000, Device::PV_SW_WINDOWS},
  };
  std::vector<Announced> rows;
  int n = 0;
  for (const auto& [product, vendor, type] : table) {
    const std::string host = "Room " + std::to_string(++n);
    rows.push_back({product, vendor, host, "Net", type, host});
  }
  // No row: unknown. Names: the host name, else the network name, else the address.
  rows.push_back({0x300, 0x20000001, "", "Guest net", Device::UNKNOWN, "Guest net"});
  rows.push_back({0, 0, "", "", Device::UNKNOWN, ""});
  return rows;
}

// Every row of the receiver-type table, announced in rounds of up to eight
// receivers: deviceAppended carries the name and the type.
TEST(EngineDiscovery, EveryTableRowAnnouncedNamedAndTyped) {
  NetnsLab lab(kReceivers);
  SKIP_WITHOUT_NAMESPACES(lab);
  TestEngine engine;
  Recorder recorder(engine);
  const std::vector<Announced> rows = TableRows();
  std::size_t checked = 0;
  for (std::size_t first = 0; first < rows.size(); first += kReceivers) {
    std::vector<std::unique_ptr<BroadcastResponder>> responders;
    std::map<std::string, const Announced*> expected;
    for (int k = 1; k <= kReceivers && first + static_cast<std::size_t>(k) - 1 < rows.size(); ++k) {
      const Announced& row = rows[first + static_cast<std::size_t>(k) - 1];
      responders.push_back(std::make_unique<BroadcastResponder>(lab, k, std::vector<uint8_t>{}, JsonReply(row)));
      ASSERT_EQ(responders.back()->error(), "");
      expected[NetnsLab::receiverAddress(k)] = &row;
    }
    const std::size_t before = recorder.appended().size();
    {
      NetnsEntry entry(lab.client());
      ASSERT_TRUE(entry.entered());
      engine.startDiscovery();
    }
    std::set<std::string> addresses;
    for (const auto& e : expected) addresses.insert(e.first);
    // The devices of this round only.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
          QCoreApplication::processEvents();
          std::set<std::string> seen;
          const auto all = recorder.appended();
          for (std::size_t i = before; i < all.size(); ++i) seen.insert(all[i]->getIp().toStdString());
          return std::includes(seen.begin(), seen.end(), addresses.begin(), addresses.end());
        },
        std::chrono::seconds(30)))
        << "round from row " << first;
    const auto all = recorder.appended();
    for (std::size_t i = before; i < all.size(); ++i) {
      Device* device = all[i];
      const auto it = expected.find(device->getIp().toStdString());
      ASSERT_NE(it, expected.end()) << device->getIp().toStdString();
      const Announced& row = *it->second;
      const std::string name = row.shownName.empty() ? it->first : row.shownName;
      EXPECT_EQ(device->getName().toStdString(), name);
      EXPECT_EQ(device->getType(), row.type) << std::hex << row.product << " " << row.vendor;
      EXPECT_EQ(device->thread(), QThread::currentThread()) << "handed to the engine's thread";
    }
    checked += expected.size();
    engine.stopDiscovery();
  }
  EXPECT_EQ(checked, 37u);
  for (Device* device : recorder.appended()) delete device;
}

// The first-generation discoverer stops five seconds after the last start;
// the others keep running. One timer, restarted by a second start.
TEST(EngineDiscovery, FirstGenerationStopsFiveSecondsAfterTheLastStart) {
  NetnsLab lab(2);
  SKIP_WITHOUT_NAMESPACES(lab);
  discoverytest::V1Record record;
  record.family = 3;
  record.subModel = 3;
  record.name = "ABCDEOld room";
  record.port = 8080;
  BroadcastResponder first(lab, 1, discoverytest::v1Reply(record, 160), "");
  BroadcastResponder second(lab, 2, {}, JsonReply({0x300, 0x20000000, "New room", "Net", Device::PV_SW_WINDOWS, ""}));
  ASSERT_EQ(first.error(), "");
  ASSERT_EQ(second.error(), "");

  TestEngine engine;
  Recorder recorder(engine);
  std::vector<std::chrono::steady_clock::time_point> fired;
  auto start = [&] {
    NetnsEntry entry(lab.client());
    engine.startDiscovery();
  };
  start();
  ASSERT_TRUE(WaitForAddresses(recorder, {"10.200.1.1", "10.200.2.1"}, std::chrono::seconds(30)));
  QList<QTimer*> timers = engine.findChildren<QTimer*>();
  ASSERT_EQ(timers.size(), 1);
  QTimer* timer = timers[0];
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 5000);
  QObject::connect(timer, &QTimer::timeout, [&] { fired.push_back(std::chrono::steady_clock::now()); });
  const auto secondStart = std::chrono::steady_clock::now();
  start();
  EXPECT_EQ(engine.findChildren<QTimer*>().size(), 1) << "one timer, started again";
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        return !fired.empty();
      },
      std::chrono::seconds(30)));
  // A coarse Qt timer may fire up to 5 % early.
  EXPECT_GE(fired[0] - secondStart, std::chrono::milliseconds(4750)) << "five seconds after the second start";
  EXPECT_EQ(fired.size(), 1u);

  // Forgotten devices come again, except those only the first generation finds.
  const std::size_t before = recorder.appended().size();
  devicediscovery::DeviceDiscovery::getInstance().clearDevices();
  ASSERT_TRUE(testsupport::waitUntil(
      [&] {
        QCoreApplication::processEvents();
        const auto all = recorder.appended();
        for (std::size_t i = before; i < all.size(); ++i)
          if (all[i]->getIp() == "10.200.2.1") return true;
        return false;
      },
      std::chrono::seconds(30)));
  EXPECT_TRUE(second.waitForRounds(2, 2, std::chrono::seconds(30)));
  QCoreApplication::processEvents();
  const auto all = recorder.appended();
  for (std::size_t i = before; i < all.size(); ++i) EXPECT_NE(all[i]->getIp(), "10.200.1.1");
  engine.stopDiscovery();
  for (Device* device : recorder.appended()) delete device;
}

// A per-receiver engine that goes away leaves the discovery another engine
// started running; the engine that started it stops it when it goes.
TEST(EngineDiscovery, OnlyTheStartingEngineStopsItWhenItGoes) {
  NetnsLab lab(2);
  SKIP_WITHOUT_NAMESPACES(lab);
  auto owner = std::make_unique<TestEngine>();
  Recorder recorder(*owner);
  {
    NetnsEntry entry(lab.client());
    owner->startDiscovery();
  }
  std::make_unique<TestEngine>().reset();  // a light client made and deleted
  BroadcastResponder late(lab, 1, {}, JsonReply({0x10, 0x20000030, "Late room", "Net", Device::SHARP_TV, ""}));
  ASSERT_EQ(late.error(), "");
  ASSERT_TRUE(WaitForAddresses(recorder, {"10.200.1.1"}, std::chrono::seconds(30)))
      << "discovery still reports to the engine that started it";
  EXPECT_EQ(AppendedByAddress(recorder)["10.200.1.1"]->getType(), Device::SHARP_TV);
  const std::vector<Device*> first = recorder.appended();
  for (Device* device : first) delete device;

  // The owner goes while a receiver answers: the discovery stops (no more
  // queries come), and nothing reaches the engine that is gone.
  BroadcastResponder another(lab, 2, {}, JsonReply({0x20, 0x20001000, "Other", "Net", Device::PV_SW_WINDOWS, ""}));
  EXPECT_TRUE(another.waitForRounds(2, 1, std::chrono::seconds(30)));
  owner.reset();
  EXPECT_FALSE(another.waitForRounds(2, 1, std::chrono::seconds(3))) << "no query after the owner went";
  // The devices handed out while the owner still listened are the test's.
  const std::vector<Device*> all = recorder.appended();
  for (std::size_t i = first.size(); i < all.size(); ++i) delete all[i];
}

}  // namespace
