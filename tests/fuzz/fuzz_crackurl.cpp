// CrackUrl on any text: an address it accepts splits into a lower-case server, an object that
// starts with "/" and can go on a request line as it stands, and a port; splitting the text it
// gives back again gives the same parts; and the local path of the object stays below the
// save folder, with and without full paths. Curl, read for every address, gives the same.
#include <cstdint>
#include <string>

#include "common/StrUtil.h"
#include "fuzz/FuzzSupport.h"
#include "storage/LocalPath.h"
#include "url/UrlUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string text = in.Rest();
    std::string url = text, server, object;
    std::uint16_t port = 0;
    const bool cracked = CrackUrl(url, server, object, &port);
    std::string general = text, generalServer, generalObject;
    std::uint16_t generalPort = 0;
    FUZZ_CHECK(
        CrackUrlThroughParser(general, generalServer, generalObject, &generalPort) == cracked,
        text);
    if (!cracked)
        return 0;
    FUZZ_CHECK(
        general == url && generalServer == server && generalObject == object && generalPort == port,
        text);
    FUZZ_CHECK(!server.empty(), text);
    FUZZ_CHECK(server == ToLowerAscii(server), server);
    FUZZ_CHECK(!object.empty() && object[0] == '/', object);
    FUZZ_CHECK(port != 0, text);
    FUZZ_CHECK(object.size() <= 2084 && server.size() <= 2084, text);
    for (unsigned char c : object)
        FUZZ_CHECK(c > 0x20 && c < 0x7F, object);

    std::string again = url, server2, object2;
    std::uint16_t port2 = 0;
    FUZZ_CHECK(CrackUrl(again, server2, object2, &port2), url);
    FUZZ_CHECK(again == url, again);
    FUZZ_CHECK(server2 == server && object2 == object && port2 == port, url);
    FUZZ_CHECK(IsSameUrl(text, url), url);

    const std::string save = "/save/folder";
    for (bool fullPaths : {true, false}) {
        std::string path = JoinLocalPath(save, MakeLocalName(server + object, fullPaths));
        FUZZ_CHECK(StaysBelow(save + "/", path), path);
    }
    return 0;
}
