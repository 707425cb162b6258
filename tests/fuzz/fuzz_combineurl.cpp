// CombineUrl of any link against any page address: a result fits in 299 characters, carries
// no control character, and, when it is an http address, gives a local path below the save
// folder. Combining an address with a server with itself changes nothing.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "storage/LocalPath.h"
#include "url/UrlUtil.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    // Mostly page addresses as a crawl has them, sometimes anything.
    static const char* const kBases[] = {"http://host.example/dir/page.html",
                                         "https://h.example:8443/a/b/c?q=1#f", "http://h/"};
    std::uint8_t choice = in.Byte();
    std::string base = choice < 3 ? kBases[choice] : in.Until('\n');
    const std::string link = in.Rest();
    std::string result;
    if (!CombineUrl(base, link, result))
        return 0;
    FUZZ_CHECK(result.size() <= 299, result);
    for (unsigned char c : result)
        FUZZ_CHECK(c >= 0x20 && c != 0x7F, result);

    // An address with a server names itself: combined with itself it stays as it is. ("http:x"
    // without one is relative to an http page, as browsers read it.)
    std::size_t colon = result.find(':');
    if (colon != std::string::npos && result.compare(colon, 3, "://") == 0) {
        std::string twice;
        FUZZ_CHECK(CombineUrl(result, result, twice), result);
        FUZZ_CHECK(twice == result, result + " -> " + twice);
    }

    std::string address = result, server, object;
    if (!CrackUrl(address, server, object))
        return 0;
    const std::string save = "/save";
    for (bool fullPaths : {true, false}) {
        std::string path = JoinLocalPath(save, MakeLocalName(server + object, fullPaths));
        FUZZ_CHECK(StaysBelow(save + "/", path), path);
    }
    return 0;
}
