#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// Reads a sitemap (an XML urlset) or a sitemap index, fed in blocks of any size, for the text
// of its <loc> elements: those inside <url> are pages, those inside <sitemap> are further
// sitemaps. Namespace prefixes are ignored; entity and character references and CDATA sections
// in a <loc> are decoded; comments, processing instructions and declarations are skipped.
// Bounded against hostile files: only the first kMaxBytes are read, a tag longer than kMaxTag
// is skipped, a <loc> longer than kMaxLoc or holding a control character is dropped, and at
// most kMaxEntries addresses are kept (pages and sitemaps together).
class CSitemapReader {
public:
    // The limits of the sitemap protocol: 50 MB uncompressed, 50,000 addresses, addresses
    // under 2,048 characters.
    static constexpr std::size_t kMaxBytes = 50 * 1024 * 1024;
    static constexpr std::size_t kMaxEntries = 50000;
    static constexpr std::size_t kMaxLoc = 2048;
    static constexpr std::size_t kMaxTag = 4096;

    // False once kMaxBytes are consumed and more came, or kMaxEntries were kept: stop.
    bool Feed(std::string_view block);

    const std::vector<std::string>& Pages() const { return m_pages; }
    const std::vector<std::string>& Sitemaps() const { return m_sitemaps; }
    // Addresses or bytes were left out by the bounds.
    bool WasCut() const { return m_bCut; }

private:
    enum class Mode { Text, Tag, Comment, CData, Skip };
    void EndTag();
    void EndLoc();

    Mode m_mode = Mode::Text;
    std::string m_strTag;
    bool m_bTagTooLong = false;
    std::string m_strTail;  // the last bytes of a comment or CDATA section, for its end
    std::size_t m_nBytes = 0;
    bool m_bCut = false;
    enum class Entry { None, Url, Sitemap } m_entry = Entry::None;
    bool m_bInLoc = false;
    bool m_bLocTooLong = false;
    std::string m_strLoc;
    std::vector<std::string> m_pages;
    std::vector<std::string> m_sitemaps;
};

// Decodes XML references (&amp; &lt; &gt; &quot; &apos;, &#N; and &#xH;) in text; false when
// one is malformed or names no character.
bool DecodeXmlText(std::string_view text, std::string& out);

// Unpacks a gzip stream fed in blocks, up to a limit of output bytes.
class CGzipReader {
public:
    explicit CGzipReader(std::size_t limit);
    ~CGzipReader();
    CGzipReader(const CGzipReader&) = delete;
    CGzipReader& operator=(const CGzipReader&) = delete;

    // Appends what block unpacks to to out; false when the stream is damaged or the limit is
    // reached (out then holds what came before it).
    bool Feed(std::string_view block, std::string& out);
    bool Ended() const { return m_bEnded; }

    // Whether bytes start like a gzip stream.
    static bool LooksLikeGzip(std::string_view bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
    std::size_t m_nLimit;
    std::size_t m_nOut = 0;
    bool m_bEnded = false;
    bool m_bFailed = false;
};
