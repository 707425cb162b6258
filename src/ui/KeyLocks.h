#pragma once

#include <optional>

// The states of the three lock keys.
struct CKeyLocks {
    bool m_bCaps = false;
    bool m_bNum = false;
    bool m_bScroll = false;
};

// Reads them from the windowing system where it tells them (an X11 display); nothing
// elsewhere (Wayland, offscreen). Interface thread only.
std::optional<CKeyLocks> ReadKeyLocks();
