// The page tokenizer, fed a page in blocks of random sizes. With tags left as they are, the
// saved text is the page itself, less only what the tokenizer is meant to change: a lone CR
// gets its LF within a block, and a tag still open at the end is dropped; with tags removed it
// is the text outside tags, without a "<". Tags and title stay within their bounds.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "html/HtmlTokenizer.h"

namespace {

class CRecordingHandler : public IHtmlTagHandler {
public:
    void OnTag(std::string& tagText) override {
        FUZZ_CHECK(tagText.size() <= kMaxTagTextBytes, tagText.substr(0, 64));
        FUZZ_CHECK(tagText.find('>') == std::string::npos, tagText);
    }
    void OnTitle(const std::string& title) override {
        FUZZ_CHECK(title.size() <= kMaxTitleBytes, title.substr(0, 64));
    }
};

// A LF right after a CR says nothing here: the tokenizer adds them, the page may hold them.
std::string WithoutLineFeedsAfterCr(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\n' && i > 0 && text[i - 1] == '\r'))
            out += text[i];
    return out;
}

std::string WithoutLineEnds(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '\r' && c != '\n')
            out += c;
    return out;
}

// The page as the saved text must read: without tags when they are removed, and without a
// tag left open at the end.
std::string Expected(const std::string& page, bool removeTags) {
    std::string out;
    bool inTag = false;
    std::size_t tagStart = 0;
    for (std::size_t i = 0; i < page.size(); ++i) {
        char c = page[i];
        if (!inTag && c == '<') {
            inTag = true;
            tagStart = out.size();
        } else if (inTag && c == '>') {
            inTag = false;
            if (!removeTags)
                out += c;
            continue;
        }
        if (!inTag || !removeTags)
            out += c;
    }
    if (inTag)
        out.resize(tagStart);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CFuzzInput in(data, size);
    const bool removeTags = in.Bit();
    std::vector<std::size_t> cuts = BlockCuts(in, size);
    const std::string page = in.Rest();
    // Below the tag limit even when every byte is a lone CR, so no tag is given up: that path
    // has tests of its own.
    if (page.size() > kMaxTagTextBytes / 4)
        return 0;

    CRecordingHandler handler;
    CHtmlTokenizer tokenizer(handler, removeTags, std::string());
    std::string saved;
    std::size_t at = 0;
    cuts.push_back(page.size());
    for (std::size_t cut : cuts) {
        cut = std::min(cut, page.size());
        if (cut <= at)
            continue;
        tokenizer.ScanBlock(page.data() + at, cut - at);
        tokenizer.StoreTitle();
        saved += tokenizer.PageText();
        tokenizer.PageText().clear();
        at = cut;
    }
    if (!removeTags) {
        FUZZ_CHECK(WithoutLineFeedsAfterCr(saved) == WithoutLineFeedsAfterCr(Expected(page, false)),
                   saved.substr(0, 200));
    } else {
        // A removed tag can bring a CR and a LF of the page together, or keep apart a CR and
        // the LF it was given: only the other bytes are compared.
        FUZZ_CHECK(WithoutLineEnds(saved) == WithoutLineEnds(Expected(page, true)),
                   saved.substr(0, 200));
        FUZZ_CHECK(saved.find('<') == std::string::npos, saved.substr(0, 200));
    }
    return 0;
}
