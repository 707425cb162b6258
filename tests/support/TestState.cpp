/*
 * Gives each test its own starting state. The temporary folders are static, so they outlast every
 * reset.
 */
#include "support/TestState.h"

#include "common/Log.h"
#include "common/Tick.h"
#include "engine/filters/KnownTypes.h"
#include "platform/ConnectionState.h"
#include "platform/SettingsStore.h"
#include "support/TempDir.h"

void ResetProcessStateForTest() {
    // Never the user's own store.
    static CTempDir settingsFolder;
    store::SetFolder(settingsFolder.Path());
    connection::SetOfflineChosen(false);
    static CTempDir cacheFolders;
    static int caches = 0;
    // The counter goes up before use and the cookie line reuses it: the first call takes cache1
    // and cookies1, the second cache2 and cookies2.
    connection::SetCacheFolder(cacheFolders / ("cache" + std::to_string(++caches)));
    connection::SetCookieFolder(cacheFolders / ("cookies" + std::to_string(caches)));
    KnownTypes().Forget();
    SetTickSource(nullptr);
    SetShowInformation(true);
    GetLogQueue().Clear();
}

std::string TakeLog() {
    std::string all, line;
    while (GetLogQueue().PopFront(line))
        all += line + "\n";
    return all;
}
