#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A test's own reading of an archive: every gzip member inflated by itself, its record split
// into the header fields and the block.
struct CReadRecord {
    std::uint64_t m_nOffset = 0;  // of its gzip member in the file
    std::uint64_t m_nLength = 0;  // compressed length of the member
    std::string m_strVersion;
    std::map<std::string, std::string> m_fields;
    std::string m_strBlock;
    bool m_bEndsWell = false;  // the block is followed by CR LF CR LF and nothing else
    std::string Field(const std::string& name) const {
        auto it = m_fields.find(name);
        return it == m_fields.end() ? std::string() : it->second;
    }
};

// Empty when the file is not a series of whole gzip members.
std::vector<CReadRecord> ReadWarcMembers(const std::string& bytes);
