/*
 * Builds a Controller over the recording engine for each test, and lets suites deliver login
 * results and drain the main thread's event queue.
 */
#include "app/support/controller_fixture.h"

#include <QCoreApplication>
#include <QTest>

#include <thread>

namespace app_test {

ControllerFixture::ControllerFixture()
{
    ctrl = std::make_unique<Controller>(nullptr, engine);
}

ControllerFixture::~ControllerFixture()
{
    ctrl.reset();
}

Device* ControllerFixture::device(const QString& name, const QString& ip)
{
    return new Device(name, ip, Device::PV_SW_WINDOWS);
}

void ControllerFixture::loginResult(Device* device, LoginResultCode code)
{
    // A signal emitted off its receiver's thread is queued under an automatic connection, so
    // settle(0) has to follow the join to deliver it.
    std::thread worker([&] { emit engine->loginResult(device, code); });
    worker.join();
    settle(0);
}

void ControllerFixture::settle(int ms)
{
    QCoreApplication::processEvents();
    if (ms > 0)
        QTest::qWait(ms);
    QCoreApplication::processEvents();
}

std::string show(const QStringList& lines)
{
    return lines.join(QStringLiteral(" | ")).toStdString();
}

} // namespace app_test
