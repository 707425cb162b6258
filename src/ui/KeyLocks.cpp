// The only file that speaks to X11: its headers define names (Bool, Status, None) that clash
// with Qt's and ours.
#include "ui/KeyLocks.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace {

// Where each lock sits in the indicator mask. The keyboard map names its indicators, so the
// positions are looked up; the usual ones serve when a map leaves a name out.
struct CIndicatorBits {
    unsigned m_caps = 1u << 0;
    unsigned m_num = 1u << 1;
    unsigned m_scroll = 1u << 2;
};

unsigned NamedBit(Display* display, const char* name, unsigned fallback) {
    Atom atom = XInternAtom(display, name, True);
    int index = -1;
    if (atom == None || !XkbGetNamedIndicator(display, atom, &index, nullptr, nullptr, nullptr) ||
        index < 0 || index >= 32)
        return fallback;
    return 1u << index;
}

Display* X11Display() {
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->display() : nullptr;
}

}  // namespace

std::optional<CKeyLocks> ReadKeyLocks() {
    Display* display = X11Display();
    if (!display)
        return std::nullopt;
    static const CIndicatorBits bits = [display] {
        CIndicatorBits found;
        found.m_caps = NamedBit(display, "Caps Lock", found.m_caps);
        found.m_num = NamedBit(display, "Num Lock", found.m_num);
        found.m_scroll = NamedBit(display, "Scroll Lock", found.m_scroll);
        return found;
    }();
    unsigned state = 0;
    if (XkbGetIndicatorState(display, XkbUseCoreKbd, &state) != Success)
        return std::nullopt;
    return CKeyLocks{(state & bits.m_caps) != 0, (state & bits.m_num) != 0,
                     (state & bits.m_scroll) != 0};
}
