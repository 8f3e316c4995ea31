#pragma once
// Registers the engine's types before the QML engine exists: ClientInfo 1.0
// (import "ClientInfo"), Device 1.0 (import "Device"), the inert usage-report
// client as Tracker 0.1 (import "analytics"), and the meta types of the
// engine's codes (LoginResultCode, MirrorResultCode, HardwareKeyCode).
// Safe to call again.
void registerEngineQmlTypes();
