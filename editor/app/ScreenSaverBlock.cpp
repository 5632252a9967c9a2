/*
 * Asks the session bus's screen saver service to inhibit the screen saver and keeps the cookie it
 * answers with, which Release hands back to lift that request. Both calls give up quietly when the
 * bus or the service is missing.
 */
#include "app/ScreenSaverBlock.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace
{
constexpr const char* kService = "org.freedesktop.ScreenSaver";
constexpr const char* kPath = "/ScreenSaver";
} // namespace

bool TScreenSaverBlock::Acquire()
{
    if (FHeld)
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusInterface saver(kService, kPath, kService, bus);
    if (!saver.isValid())
        return false;
    const QDBusReply<uint32_t> cookie =
        saver.call("Inhibit", QStringLiteral("BrakkenTiv"), QStringLiteral("Test ride"));
    if (!cookie.isValid())
        return false;
    FCookie = cookie.value();
    FHeld = true;
    return true;
}

void TScreenSaverBlock::Release()
{
    if (!FHeld)
        return;
    // Cleared before the bus is checked, so a lost bus still leaves the block released and a later
    // Acquire asks anew.
    FHeld = false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusInterface saver(kService, kPath, kService, bus);
    if (saver.isValid())
        saver.call("UnInhibit", FCookie);
}
