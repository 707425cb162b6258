// The response cache's entry files as the reader meets them on disk. An entry written by the
// cache and then damaged (a byte changed, the file cut, the length fields moved) is either no
// answer at all or exactly the answer written; a file of any bytes is read without fault, and
// what it gives reads back to its announced length and no further.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "net/ResponseCache.h"

namespace {

const std::string& Folder() {
    static const std::string folder = [] {
        const char* tmp = getenv("TMPDIR");
        std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/sg-fuzz-cache-XXXXXX";
        if (!mkdtemp(pattern.data()))
            std::abort();
        return pattern;
    }();
    return folder;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole body, read in blocks of the fuzzer's size; checks that reading stops at the length.
std::string Body(CCachedAnswer& answer, std::size_t block) {
    std::string body;
    std::vector<char> buffer(block);
    for (;;) {
        long long n = answer.Read(buffer.data(), buffer.size());
        FUZZ_CHECK(n >= 0, "a read failed");
        if (n == 0)
            break;
        body.append(buffer.data(), static_cast<std::size_t>(n));
        FUZZ_CHECK(body.size() <= answer.BodyLength(), "read past the announced length");
    }
    FUZZ_CHECK(body.size() == answer.BodyLength(), "a body shorter than announced");
    FUZZ_CHECK(!answer.SeekBody(answer.BodyLength() + 1), "a seek past the end");
    return body;
}

// Writes a hexadecimal field of width digits at offset.
void SetHex(std::string& file, std::size_t offset, std::size_t width, std::uint64_t value) {
    for (std::size_t i = 0; i < width; ++i) {
        file[offset + width - 1 - i] = "0123456789ABCDEF"[value & 15];
        value >>= 4;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    CResponseCache cache(Folder());
    const std::string url = "http://example.test/kept";
    const std::string path = cache.EntryPath(url);
    const std::uint8_t mode = in.Byte() % 4;
    const std::size_t block = 1 + in.Byte();

    if (mode == 0) {
        // Any bytes as the entry file.
        WriteFile(path, in.Rest());
        if (auto answer = cache.Answer(url, {})) {
            FUZZ_CHECK(!answer->Head().empty(), "an answer without a status line");
            Body(*answer, block);
        }
        unlink(path.c_str());
        return 0;
    }

    // A real entry, then damage.
    const std::uint8_t where = in.Byte(), what = in.Byte();
    const std::string headerValue = in.Until('\n');
    const std::string body = in.Rest();
    std::vector<std::string> head = {"HTTP/1.1 200 OK", "Content-Type: text/plain"};
    if (headerValue.find('\r') == std::string::npos && headerValue.find('\0') == std::string::npos)
        head.push_back("X-Fuzz: " + headerValue);
    auto writer = cache.BeginEntry(url, head);
    if (!writer)
        return 0;
    if (!writer->Append(body.data(), body.size()) || !writer->Commit())
        return 0;
    auto whole = cache.Answer(url, {});
    FUZZ_CHECK(whole != nullptr, "a committed entry is not found");
    const std::vector<std::string> headWritten = whole->Head();
    FUZZ_CHECK(Body(*whole, block) == body, "the body read back differs");
    whole.reset();

    std::string file = ReadFile(path);
    const std::size_t at =
        file.empty() ? 0 : (static_cast<std::size_t>(where) * 7919) % file.size();
    if (mode == 1) {
        file[at] = static_cast<char>(file[at] ^ (what | 1));
    } else if (mode == 2) {
        file.resize(at);
    } else {
        // Moves the border between head and body, the lengths staying consistent.
        const std::uint64_t headLength = strtoull(file.substr(15, 8).c_str(), nullptr, 16);
        const std::uint64_t bodyLength = strtoull(file.substr(24, 16).c_str(), nullptr, 16);
        const std::uint64_t shift = 1 + what % 8;
        if (shift > bodyLength)
            return 0;
        SetHex(file, 15, 8, headLength + shift);
        SetHex(file, 24, 16, bodyLength - shift);
    }
    WriteFile(path, file);
    if (auto damaged = cache.Answer(url, {})) {
        FUZZ_CHECK(damaged->Head() == headWritten, "a damaged entry gave another head");
        FUZZ_CHECK(Body(*damaged, block) == body, "a damaged entry gave another body");
    }
    unlink(path.c_str());
    return 0;
}
