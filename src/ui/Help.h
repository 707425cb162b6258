#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The help pages (HTML, opened in the desktop's browser) and the program's data files.

// The folders data files are looked for in, in order: "../share/sitegarner" beside the program,
// the source tree's res/ when the build keeps it (not in packages), then "sitegarner" in each
// of the desktop's data folders (XDG_DATA_HOME, XDG_DATA_DIRS).
QStringList DataFolders();
// The full path of a data file ("help/index.html", "sounds/ping.wav") in the first of those
// folders that has it. Empty when there is none.
QString FindDataFile(const QString& relative);

// The topic of a help request: the low 16 bits of the identifier looked up in the context
// table; 0 (the contents page) for any other.
int HelpTopicFor(unsigned helpId);
// The page of a topic ("main-window.html"); topic 0 gives "index.html".
QString HelpPageFor(int topic);
// Opens the page of the request's topic; false when the page cannot be found or opened.
bool ShowHelp(unsigned helpId);
// The help identifier of a widget: its own "sitegarnerHelpId" property or the nearest
// parent's; 209 (the main window) when none has one.
unsigned HelpIdOf(const QWidget* widget);
