#pragma once

// What the scanner and rewriter tests share: a page fed in chosen blocks, a local file kept in
// memory, and a page link registered with the engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/Log.h"
#include "engine/CCrawlEngine.h"
#include "engine/CCrawlStats.h"
#include "engine/CLink.h"
#include "net/Internet.h"
#include "storage/LocalFile.h"
#include "support/TestState.h"
#include "support/TempDir.h"

// A body that reads in blocks ending at the given offsets (then in whatever the reader asks).
class CBlockSource : public IDataSource {
public:
    explicit CBlockSource(std::string body, std::vector<std::size_t> cuts = {})
        : m_strBody(std::move(body)), m_cuts(std::move(cuts)) {}

    std::size_t Read(char* buffer, std::size_t count) override {
        ++m_nReads;
        if (m_nThrowAt != std::string::npos && m_nPos >= m_nThrowAt)
            throw CInternetException(ERROR_INTERNET_TIMEOUT, "The operation timed out");
        std::size_t end = std::min(m_strBody.size(), m_nPos + count);
        for (std::size_t cut : m_cuts)
            if (cut > m_nPos && cut < end)
                end = cut;
        if (m_nBlockSize > 0)
            end = std::min(end, m_nPos + m_nBlockSize);
        if (m_nThrowAt != std::string::npos)
            end = std::min(end, std::max(m_nThrowAt, m_nPos));
        std::copy(m_strBody.begin() + static_cast<std::ptrdiff_t>(m_nPos),
                  m_strBody.begin() + static_cast<std::ptrdiff_t>(end), buffer);
        std::size_t n = end - m_nPos;
        m_nPos = end;
        m_nLargestRead = std::max(m_nLargestRead, count);
        return n;
    }
    void Seek(std::uint64_t offset) override {
        m_seeks.push_back(offset);
        m_nPos = std::min<std::size_t>(m_strBody.size(), offset);
    }

    std::string m_strBody;
    std::vector<std::size_t> m_cuts;
    std::size_t m_nBlockSize = 0;  // 0: as large as asked
    std::size_t m_nPos = 0;
    std::size_t m_nThrowAt = std::string::npos;  // a read from here on fails
    std::size_t m_nReads = 0;
    std::size_t m_nLargestRead = 0;
    std::vector<std::uint64_t> m_seeks;
};

// The local copy of a page, in memory: what was there before (read) and what was written.
class CMemoryFile : public CLocalFile {
public:
    explicit CMemoryFile(std::string existing = {}) : m_strExisting(std::move(existing)) {}

    void Write(const char* data, std::size_t count) override {
        if (m_bFailWrites)
            throw CFileError("No space left on device");
        m_strWritten.append(data, count);
        m_nLargestWrite = std::max(m_nLargestWrite, count);
        ++m_nWrites;
    }
    std::size_t Read(char* buffer, std::size_t count) override {
        std::size_t n = std::min(count, m_strExisting.size() - m_nReadPos);
        std::copy_n(m_strExisting.data() + m_nReadPos, n, buffer);
        m_nReadPos += n;
        return n;
    }

    std::string m_strExisting;
    std::size_t m_nReadPos = 0;
    std::string m_strWritten;
    std::size_t m_nLargestWrite = 0;
    std::size_t m_nWrites = 0;
    bool m_bFailWrites = false;
};

// Refuses every link whose address contains a text (the reason names it).
class CRefuseFilter : public CNoFilter {
public:
    explicit CRefuseFilter(std::string text) : m_strText(std::move(text)) {}
    std::string GetReason() const override { return "contains " + m_strText; }
    bool Test(CLink& link) override { return link.GetUrl().find(m_strText) == std::string::npos; }

private:
    std::string m_strText;
};

inline constexpr const char* kPageUrl = "http://host.example/dir/page.html";

// One page link below a fresh engine, saved below a temporary folder.
class ScanFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t kBaseFlags =
        FLAG_SAVE_LOCAL | FLAG_ADJUST_LINKS | FLAG_FULL_PATHS;

    void SetUp() override {
        ResetProcessStateForTest();
        m_engine.Settings().m_strSaveDirectory = m_dir.Path();
        SetFlags(kBaseFlags);
        ResetPage();
    }
    void TearDown() override { ClearPage(); }

    void SetFlags(std::uint32_t flags) {
        m_engine.Settings().m_flags.Set(flags);
        ResetPage();  // local paths depend on the flags
    }

    void ClearPage() {
        m_engine.ClearVisited();
        m_page.DeleteAllChildren();
    }

    // The page as a crawl meets it for the first time: no children, nothing known.
    void ResetPage() {
        ClearPage();
        m_page.Reset(kPageUrl, 0);
        m_page.SetInfo("");
        m_page.SetKind(LinkKind::KindHtml);
        m_page.SetStatus(LinkStatus::Reading);
        m_engine.SetVisited(kPageUrl, &m_page);
        GetLogQueue().Clear();
        m_engine.Stats().Reset();
    }

    // Scans body cut at the given offsets; returns what was written.
    std::string Scan(const std::string& body, std::vector<std::size_t> cuts = {},
                     bool* result = nullptr) {
        ResetPage();
        CBlockSource source(body, std::move(cuts));
        CMemoryFile file;
        bool ok = m_page.ScanHtml(source, &file, false);
        if (result)
            *result = ok;
        return file.m_strWritten;
    }

    CLink* Child(const std::string& url) {
        for (int i = 0; i < m_page.GetChildCount(); ++i) {
            auto* link = static_cast<CLink*>(m_page.GetChild(i));
            if (link->GetUrl() == url)
                return link;
        }
        return nullptr;
    }

    std::vector<std::string> ChildUrls() {
        std::vector<std::string> urls;
        for (int i = 0; i < m_page.GetChildCount(); ++i)
            urls.push_back(static_cast<CLink*>(m_page.GetChild(i))->GetUrl());
        std::sort(urls.begin(), urls.end());
        return urls;
    }

    std::string Local(const std::string& name) const { return m_dir.Path() + "/" + name; }

    CTempDir m_dir;
    CCrawlEngine m_engine;
    CLink m_page{m_engine};
};
