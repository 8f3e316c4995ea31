// The ten global hot keys: their sequences in the settings (defaults when
// none is stored, the AZERTY variants where the layout asks for them), their
// registration with the engine, clashes resolved with the user's
// confirmation, and the action of a pressed one.
#include "app/controller.h"

#include "app/app_log.h"
#include "app/settings_store.h"
#include "engine/client_engine.h"
#include "engine/client_info.h"

#include <QDebug>

using app_detail::AppLog;

// The range check guards both arrays, and a number outside it gives an empty string. The keyboard
// layout is asked on each call, so a default that is not stored follows a layout change.
QString Controller::hotkeyDefault(int number)
{
    if (number < 0 || number >= kHotkeyCount)
        return QString();
    return QLatin1String(isAZERTYKeyboard() ? kHotkeyAzertyDefaults[number] : kHotkeyDefaults[number]);
}

// Looks the name up without regard to case, then reads the setting under the table's own spelling.
// An unknown name gives an empty string.
QString Controller::getHotkeyValue(QString name)
{
    for (int number = 0; number < kHotkeyCount; ++number) {
        if (name.compare(QLatin1String(kHotkeyKeys[number]), Qt::CaseInsensitive) != 0)
            continue;
        // One blank is a hot key without a sequence, not an absent one.
        const QString stored = m_pSettings->readText(QLatin1String(kHotkeyKeys[number]));
        return stored.isEmpty() ? hotkeyDefault(number) : stored;
    }
    return QString();
}

QString Controller::transformHotkeyValue(QString name)
{
    return name;
}

void Controller::registerHotkey()
{
    AppLog() << "Controller::registerHotkey";
    if (!m_pEngine)
        return;
    // Old registrations go first, so that a changed sequence does not stay active or clash with
    // the new set.
    m_pEngine->unregisterHotkey();
    // The table index becomes the engine's ID for the key, and onRecvHotkey switches on the same
    // numbers, so the table's order must match its cases.
    for (int number = 0; number < kHotkeyCount; ++number)
        m_pEngine->registerHotkey(static_cast<unsigned int>(number),
                                  getHotkeyValue(QLatin1String(kHotkeyKeys[number])));
}

void Controller::unregisterHotkey()
{
    AppLog() << "Controller::unregisterHotkey";
    if (m_pEngine)
        m_pEngine->unregisterHotkey();
}

// Writes the defaults out as stored values, so they stay as they are if the keyboard layout
// changes later. Registration is left to registerHotkey().
void Controller::resetHotkey()
{
    for (int number = 0; number < kHotkeyCount; ++number)
        m_pSettings->setSettingsValue(QLatin1String(kHotkeyKeys[number]), hotkeyDefault(number));
}

void Controller::setHotkey(int index, QString hotkeyValue, bool regsiter)
{
    // Nothing is registered here: the settings window registers the keys
    // when it closes.
    Q_UNUSED(regsiter)
    if (index < 0 || index >= kHotkeyCount)
        return;
    m_pSettings->setSettingsValue(QLatin1String(kHotkeyKeys[index]), hotkeyValue);
}

void Controller::setHotkey(int index, QString hotkeyValue)
{
    setHotkey(index, hotkeyValue, true);
}

// Only remembers the clash; the settings stay untouched until confirmHotkey(). A second call
// replaces the first.
void Controller::updateHotkey(int indexNew, int indexOld, QString hotkeyValue)
{
    pendingHotkeyId = indexNew;
    conflictingHotkeyId = indexOld;
    pendingHotkeySequence = hotkeyValue;
}

void Controller::confirmHotkey()
{
    AppLog() << "Controller::confirmHotkey";
    setHotkey(pendingHotkeyId, pendingHotkeySequence);
    // The losing key gets one blank because an empty value would bring its default back. After
    // updateHotkey(2, 5, "Ctrl+F"), key 2 stores "Ctrl+F" and key 5 reads as a blank.
    setHotkey(conflictingHotkeyId, QStringLiteral(" "));
    emit reloadHotkey();
}

void Controller::refreshHotkeyItems()
{
    emit requestRefreshItems();
}

void Controller::onRecvHotkey(int iID)
{
    qDebug() << "[Controller::onRecvHotkey]" << iID;
    // Without an engine the state counts as stopped, so key 0 asks to start mirroring and key 1
    // does nothing.
    const int state = m_pEngine ? m_pEngine->getClientInfo()->streamState() : ClientInfo::STREAM_STOP;
    switch (iID) {
    case 0:
        if (state == ClientInfo::STREAM_START)
            emit hotkeyPauseMirroring();
        else
            emit hotkeyStartMirroring();
        break;
    case 1:
        if (state != ClientInfo::STREAM_STOP)
            emit hotkeyStopMirroring();
        break;
    case 2: setLayoutType(ClientInfo::FULL_SCREEN); break;
    case 3: setLayoutType(ClientInfo::TOP_LEFT); break;
    case 4: setLayoutType(ClientInfo::TOP_RIGHT); break;
    case 5: setLayoutType(ClientInfo::BOTTOM_LEFT); break;
    case 6: setLayoutType(ClientInfo::BOTTOM_RIGHT); break;
    // Toggles by asking for the opposite of the stored setting: stored true calls
    // setExtendDisplay(false).
    case 7: setExtendDisplay(!storedTrue("ENABLE_EXTEND_DISPLAY")); break;
    case 8: emit muteAudio(); break;
    case 9:
        if (m_pEngine)
            m_pEngine->switchAutoLayout();
        break;
    default: break;
    }
}
