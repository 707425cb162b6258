#pragma once

#include <string>

#include "html/CssScanner.h"
#include "html/TagReferences.h"

class CLink;

// The scan's handlers that make every address a page or style sheet names a child link of it
// (ProcessFoundLink), whether it stands in a tag, in a <style> element or in a style sheet.
// Each lives for one scan, on the thread that scans.

class CFoundTagLinks : public ITagReferenceVisitor {
public:
    explicit CFoundTagLinks(CLink& page) : m_page(page) {}
    bool OnReference(std::string& value, bool embedded, const std::string& tagText) override;

private:
    CLink& m_page;
};

// What style text names is embedded: sheets it imports, images, fonts.
class CFoundStyleLinks : public ICssReferenceHandler {
public:
    explicit CFoundStyleLinks(CLink& page) : m_page(page) {}
    bool OnCssReference(std::string& reference) override;

private:
    CLink& m_page;
};

// The <style> elements of a page being scanned: their text through the style scanner while
// the styles setting is on, plain page text otherwise.
class CPageStyleElements {
public:
    CPageStyleElements(CLink& page, bool followStyles)
        : m_links(page), m_filter(m_links), m_bFollowStyles(followStyles) {}
    IHtmlTextFilter* After(const std::string& tagText) {
        return m_bFollowStyles ? m_filter.After(tagText) : nullptr;
    }

private:
    CFoundStyleLinks m_links;
    CStyleElementFilter m_filter;
    const bool m_bFollowStyles;
};
