/*
 * Plays a sound through one libcanberra context shared by all calls, trying the given file first
 * and the desktop's event sound second.
 */
#include "ui/Sound.h"

#include <canberra.h>

#include <QFileInfo>

#include "ui/Help.h"

namespace {

ca_context* Context() {
    // Created on the first call and kept for the process. A failed creation is kept as null too,
    // so later calls return at once without another try.
    static ca_context* context = [] {
        ca_context* c = nullptr;
        if (ca_context_create(&c) != CA_SUCCESS)
            return static_cast<ca_context*>(nullptr);
        ca_context_change_props(c, CA_PROP_APPLICATION_NAME, "Sitegarner", CA_PROP_APPLICATION_ID,
                                "sitegarner", nullptr);
        return c;
    }();
    return context;
}

}  // namespace

void PlaySoundFile(const std::string& file) {
    ca_context* context = Context();
    if (!context)
        return;
    QString path = QString::fromStdString(file);
    if (!path.isEmpty() && QFileInfo(path).isRelative())
        path = FindDataFile("sounds/" + path);
    // No sound card gives an error here, which is no fault of the crawl.
    if (!path.isEmpty() && QFileInfo::exists(path) &&
        ca_context_play(context, 0, CA_PROP_MEDIA_FILENAME, path.toLocal8Bit().constData(),
                        CA_PROP_EVENT_DESCRIPTION, "Download complete", nullptr) == CA_SUCCESS)
        return;
    // Reached when the name is empty, the file is not found or its playback is refused; this
    // result is ignored.
    ca_context_play(context, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION,
                    "Download complete", nullptr);
}
