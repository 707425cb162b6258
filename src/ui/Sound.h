#pragma once

#include <string>

// Plays a sound file without waiting for it (libcanberra). A relative name is looked for
// among the program's data files. A file that cannot be played gives the desktop's
// "complete" event sound, or nothing. Interface thread only.
void PlaySoundFile(const std::string& file);
