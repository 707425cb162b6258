#pragma once

#include <string>

#include <QIcon>

class CLink;

// The program's own pictures, bundled as resources so the program looks the same on every
// desktop and icon theme. Interface thread only (the icons are cached).
namespace uiicons {

// Registers the bundled pictures (they live in a static library, which the linker would
// otherwise leave out). Called by the application object; safe to call again.
void InitResources();

QIcon AppIcon();
// A toolbar picture: "go", "stop", "options", "open", "save", "wizard", "exclude".
QIcon Action(const char* name);
QIcon TrayIdle();
// Animation frames 0 to 5.
QIcon TrayFrame(int frame);

// The small picture of an object's type, by the name of its plain path (the file need not
// exist), with the overlay of a link's state drawn over it: 2 complete, 3 failed, 5 skipped,
// anything else none.
QIcon FileIcon(const std::string& plainPath, bool page, int overlay);
// The picture of a link as the views show it.
QIcon LinkIcon(const CLink& link);

}  // namespace uiicons
