#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "html/HtmlTokenizer.h"

// The streaming scanner of style text: a style sheet, the text of a <style> element or a style
// attribute's value. It finds the addresses the text names, in url(...) and in the string of an
// @import rule, hands each to a handler, and passes everything else through byte for byte. It
// knows nothing of links.
//
// Words used here: a "reference" is one address found (escapes resolved, quotes removed); its
// "token" is the text that holds it in the style text ("url(a.png)", "\"b.css\"").
//
// Comments and ordinary strings are passed through untouched; an address is taken only where a
// browser would load it. Bounds: a token longer than kMaxCssTokenBytes (inline data, mostly) is
// passed through unseen, so the scanner holds little more than that between blocks.

inline constexpr std::size_t kMaxCssTokenBytes = 8 * 1024;

// Called on the thread that feeds the scanner.
class ICssReferenceHandler {
public:
    virtual ~ICssReferenceHandler() = default;
    // One reference; the handler may change it and returns true when the token is to be
    // written anew around the changed value.
    virtual bool OnCssReference(std::string& reference) = 0;
};

// The state of one scan. Used by one thread.
class CCssScanner {
public:
    // inAttribute: the text is the raw value of an HTML attribute, so its character
    // references ("&quot;") are read as the characters they stand for, and a token written
    // anew is escaped for the attribute.
    explicit CCssScanner(ICssReferenceHandler& handler, bool inAttribute = false);

    // Scans the next piece of the text; what is settled is appended to out (a token cut by the
    // piece's end waits for the next one).
    void Scan(std::string_view text, std::string& out);
    // The text ends (or is cut by markup): what is held goes to out unchanged and the state is
    // reset.
    void Finish(std::string& out);

private:
    enum class EState { Normal, Comment, String, Url, UrlPass, Import };

    // Takes what can be decided at text[i] and moves i past it; leaves i where it was when
    // only a later piece can tell (a "u" that may begin "url(").
    void ScanNormal(std::string_view text, std::size_t& i, std::string& out);
    void EndUrl(std::string& out);
    void EndImport(std::string& out);

    ICssReferenceHandler& m_handler;
    const bool m_bInAttribute;
    EState m_state = EState::Normal;
    char m_cQuote = 0;
    bool m_bEscape = false;       // the last byte was a backslash (in a string, url or plain)
    bool m_bIdent = false;        // the last byte ended an identifier: "url(" there is no url
    bool m_bAfterImport = false;  // "@import" and white space so far: a string is its address
    bool m_bTokenQuoted = false;  // in a url token: inside its quoted string
    // Bytes of a construct cut by the end of a piece ("ur", "/", "@imp") or of the token being
    // collected.
    std::string m_strHeld;
    std::string m_strOpener;  // "url(" as the text spells it
};

// Scans one whole style text (a style attribute's value) and returns it rewritten.
std::string ScanCssText(std::string_view text, ICssReferenceHandler& handler, bool inAttribute);

// The text of <style> elements through a scanner, for a page's tag handler, which returns
// After(tagText) from its TextFilterAfter. Used by the thread that scans the page.
class CStyleElementFilter : public IHtmlTextFilter {
public:
    explicit CStyleElementFilter(ICssReferenceHandler& handler) : m_scanner(handler) {}
    void FilterText(const char* data, std::size_t count, std::string& out) override {
        m_scanner.Scan(std::string_view(data, count), out);
    }
    void EndText(std::string& out) override { m_scanner.Finish(out); }
    // This filter from a style start tag to its end tag; null elsewhere.
    IHtmlTextFilter* After(const std::string& tagText);

private:
    CCssScanner m_scanner;
    bool m_bInStyle = false;
};
