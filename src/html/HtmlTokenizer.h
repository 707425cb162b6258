#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// The streaming page tokenizer: one pass over a page in read blocks, tags from "<" to the next
// ">", the page text handed back block by block. It knows nothing of links: each whole tag and
// each change of the title go to a small interface, whose handler may rewrite the tag in place
// before it is given back to the page text.
//
// Bounds: the tokenizer holds the text of the tag being collected and the title; these limits
// keep a hostile or broken page (binary data, a "<" never closed, a tag of megabytes) in
// bounded memory.

// A tag whose text grows beyond this is no longer collected: what was collected and the rest up
// to its ">" pass to the saved page unchanged (or are dropped, when tags are removed), and the
// handler never sees it. Only inline data (a big image written into the page) makes real tags
// this long, and such a tag names no address to fetch.
inline constexpr std::size_t kMaxTagTextBytes = 256 * 1024;

// Title bytes kept per page; the rest of a longer title (or of many titles) is not gathered.
inline constexpr std::size_t kMaxTitleBytes = 4096;

// Text between tags that is not plain page text (the style sheet of a <style> element) goes
// through a filter, which gives the page text what it makes of it.
class IHtmlTextFilter {
public:
    virtual ~IHtmlTextFilter() = default;
    // The next bytes of the text; what is settled is appended to out.
    virtual void FilterText(const char* data, std::size_t count, std::string& out) = 0;
    // A tag begins, or the page ends: what the filter still holds is appended to out.
    virtual void EndText(std::string& out) = 0;
};

// What the tokenizer hands on. Called on the thread that feeds the tokenizer.
class IHtmlTagHandler {
public:
    virtual ~IHtmlTagHandler() = default;
    // The text between "<" and ">" of one tag; the handler may change it, and what it leaves
    // is what the page text receives.
    virtual void OnTag(std::string& tagText) = 0;
    // The page's title as gathered so far (entities decoded once its closing tag is seen).
    virtual void OnTitle(const std::string& title) = 0;
    // After each tag: the filter for the text that follows it, or null for plain text.
    virtual IHtmlTextFilter* TextFilterAfter(const std::string& tagText) {
        (void)tagText;
        return nullptr;
    }
};

// The state of one page scan. What carries over between read blocks: whether a tag is open,
// its text, the title gathered so far. What each block starts afresh: the title flag and the
// carriage-return memory. Used by one thread.
class CHtmlTokenizer {
public:
    // removeTags: the page text keeps only what lies outside tags. title: what an earlier part
    // of the page gave (a resumed scan).
    CHtmlTokenizer(IHtmlTagHandler& handler, bool removeTags, std::string title);

    void ScanBlock(const char* data, std::size_t count);

    // What the blocks scanned since it was last emptied give the saved page.
    std::string& PageText() { return m_strPageText; }

    // The saved copy has been read and the network takes over: what the copy gave is on
    // disk already, including the head of a tag it ends inside.
    void SwitchToNetwork();

    // Hands a changed title to the handler.
    void StoreTitle();

    // The page has ended: what a text filter still holds goes to the page text (and, when
    // faithful, a tag left open).
    void Finish();

    // For rewriting a copy already saved: no line end is completed and a tag still open at
    // the end is kept, so only what the handler changes differs. Call before the first block.
    void SetFaithful() { m_bFaithful = true; }

private:
    // Bytes that are neither "<", ">" nor a carriage return, nor follow one; returns how many
    // were taken (a tag at its limit takes fewer).
    std::size_t TakePlain(const char* data, std::size_t count);
    void EndTag();
    void GiveUpTag();
    // Adds "<", text and (when closed) ">" to the page text, less what is on disk already.
    void AppendTagText(const std::string& text, bool closed);
    // Text outside tags, to the page text or through the filter.
    void AppendText(const char* data, std::size_t count);

    IHtmlTagHandler& m_handler;
    const bool m_bRemoveTags;
    std::string m_strTitle;
    bool m_bTitleChanged = false;
    std::string m_strPageText;
    std::string m_strTagText;
    bool m_bInTag = false;
    // The open tag outgrew kMaxTagTextBytes: its bytes go straight to the page text.
    bool m_bPassThrough = false;
    // Between "<title>" and "</title>" of this block; also which of the two is awaited next.
    bool m_bInTitle = false;
    // Bytes of the open tag, counting its "<", that a resumed scan found in the saved copy.
    std::size_t m_nTagBytesOnDisk = 0;
    IHtmlTextFilter* m_pTextFilter = nullptr;
    bool m_bFaithful = false;
};

bool IsHtmlQuote(char c);
bool IsHtmlTagSpace(char c);
// Tag names are compared ignoring case, and any white space may follow the name.
bool IsBaseTag(std::string_view tagText);

// A value as it must stand in a tag so that a browser reads back exactly that value: it may
// hold quotes, "&", "<" or ">", which would otherwise end the value or the tag early (and let
// a page inject markup into its saved copy). An unquoted value (quote 0) also ends at white
// space, so that is percent-encoded.
std::string EscapeAttributeValue(std::string_view value, char quote);
// Whether EscapeAttributeValue changes value (else it gives value back as it is).
bool NeedsAttributeEscape(std::string_view value);
