#pragma once

#include <string>

// Questions and messages that need the user, as the front ends show them: a text, the buttons
// and an icon, and the button the user chose.
enum class MessageBoxType : unsigned {
    MB_OK = 0x0,
    MB_YESNO = 0x4,
    MB_ICONERROR = 0x10,
    MB_ICONQUESTION = 0x20,
    MB_ICONWARNING = 0x30,
    MB_ICONINFORMATION = 0x40,
};

constexpr MessageBoxType operator|(MessageBoxType a, MessageBoxType b) {
    return static_cast<MessageBoxType>(static_cast<unsigned>(a) | static_cast<unsigned>(b));
}
// The buttons of a box, without its icon.
constexpr MessageBoxType ButtonsOf(MessageBoxType type) {
    return static_cast<MessageBoxType>(static_cast<unsigned>(type) & 0xFu);
}
// The icon of a box, without its buttons.
constexpr MessageBoxType IconOf(MessageBoxType type) {
    return static_cast<MessageBoxType>(static_cast<unsigned>(type) & 0xF0u);
}

enum class MessageBoxAnswer { IDOK = 1, IDCANCEL = 2, IDYES = 6, IDNO = 7 };

// Where a layer that has no window of its own sends a message box.
class IMessageSink {
public:
    virtual ~IMessageSink() = default;
    // Shows the box and returns the answer. Called on the interface thread, and on a download
    // thread for its unhandled-error box (which then waits for the answer).
    virtual MessageBoxAnswer MessageBox(const std::string& text, MessageBoxType type) = 0;
};
