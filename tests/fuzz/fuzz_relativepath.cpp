// MakeRelativePath between two files below one folder: the reference it gives, followed from
// the first file's folder, leads to the second file, for any names and either separator.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "url/UrlUtil.h"

namespace {

// A path below root made of the fuzzer's names: no empty, "." or ".." part.
std::string MakePath(CFuzzInput& in, const std::string& root) {
    std::string path = root;
    std::string parts = in.Until('\n');
    std::string name;
    auto flush = [&](char separator) {
        if (name.empty() || name == "." || name == "..")
            name = "n";
        path += separator + name;
        name.clear();
    };
    for (char c : parts) {
        if (c == '/' || c == '\\')
            flush(c);
        else if (c != '\0')
            name += c;
    }
    flush('/');
    return path;
}

std::vector<std::string> Normalised(const std::string& path) {
    std::vector<std::string> out;
    for (const std::string& part : PathSegments(path)) {
        if (part == "..") {
            if (!out.empty())
                out.pop_back();
        } else if (!part.empty() && part != ".") {
            out.push_back(part);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const std::string root = in.Bit() ? "/save/site" : "D:\\Sites\\site";
    const std::string from = MakePath(in, root);
    const std::string to = MakePath(in, root);
    std::string relative = to;
    MakeRelativePath(from, relative);
    FUZZ_CHECK(!relative.empty(), from + " | " + to);
    std::string folder = from.substr(0, from.find_last_of("/\\"));
    std::string followed =
        relative.front() == '/' || relative.front() == '\\' ? relative : folder + "/" + relative;
    FUZZ_CHECK(Normalised(followed) == Normalised(to), from + " | " + to + " -> " + relative);
    return 0;
}
