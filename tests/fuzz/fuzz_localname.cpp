// The local name of any host and object text: whatever the address holds, the path is below
// the save folder, names no "." or ".." folder, and holds none of the bytes the mapping
// replaces; without full paths it is a single name.
#include <cstdint>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "storage/LocalPath.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const bool fullPaths = in.Bit();
    static const char* const kFolders[] = {"/save", "/save/", "C:\\Sites\\", ""};
    const std::string folder = kFolders[in.Byte() % 4];
    const std::string hostAndPath = in.Rest();

    std::string name = MakeLocalName(hostAndPath, fullPaths);
    FUZZ_CHECK(!name.empty() && name.back() != '/', name);
    FUZZ_CHECK(name.find_first_of(std::string("*?'\"<>|\\\0", 9)) == std::string::npos, name);
    FUZZ_CHECK(name.find("%20") == std::string::npos, name);
    if (!fullPaths)
        FUZZ_CHECK(name.find('/') == std::string::npos, name);
    for (const std::string& part : PathSegments(name))
        FUZZ_CHECK(part != "." && part != "..", name);

    std::string path = JoinLocalPath(folder, name);
    std::string prefix = JoinLocalPath(folder, "");
    FUZZ_CHECK(prefix.back() == '/', prefix);
    FUZZ_CHECK(StaysBelow(prefix, path), path);
    return 0;
}
