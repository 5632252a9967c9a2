// Keeps the screen saver and the monitor's power saving off while a test ride runs, through
// the desktop's screen saver service on the session bus. Without a session bus or the
// service (a bare X server, a headless machine) it does nothing.
#pragma once

#include <cstdint>

class TScreenSaverBlock
{
public:
    TScreenSaverBlock() = default;
    ~TScreenSaverBlock() { Release(); }
    TScreenSaverBlock(const TScreenSaverBlock&) = delete;
    TScreenSaverBlock& operator=(const TScreenSaverBlock&) = delete;

    // True when the service took the request (or it was already held).
    bool Acquire();
    void Release();
    bool Held() const { return FHeld; }

private:
    bool FHeld = false;
    uint32_t FCookie = 0;
};
