#include "WarcReadBack.h"

#include <zlib.h>

std::vector<CReadRecord> ReadWarcMembers(const std::string& bytes) {
    std::vector<CReadRecord> records;
    std::size_t at = 0;
    while (at < bytes.size()) {
        z_stream z{};
        if (inflateInit2(&z, 16 + 15) != Z_OK)
            return {};
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        z.avail_in = static_cast<uInt>(bytes.size() - at);
        std::string text;
        char out[65536];
        int rc = Z_OK;
        while (rc == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            rc = inflate(&z, Z_NO_FLUSH);
            text.append(out, sizeof out - z.avail_out);
        }
        std::size_t used = bytes.size() - at - z.avail_in;
        inflateEnd(&z);
        if (rc != Z_STREAM_END)
            return {};
        CReadRecord record;
        record.m_nOffset = at;
        record.m_nLength = used;
        at += used;
        std::size_t headEnd = text.find("\r\n\r\n");
        if (headEnd == std::string::npos)
            return {};
        std::string head = text.substr(0, headEnd + 2);
        std::size_t line = head.find("\r\n");
        record.m_strVersion = head.substr(0, line);
        for (std::size_t from = line + 2; from < head.size();) {
            std::size_t end = head.find("\r\n", from);
            std::string field = head.substr(from, end - from);
            std::size_t colon = field.find(": ");
            if (colon != std::string::npos)
                record.m_fields[field.substr(0, colon)] = field.substr(colon + 2);
            from = end + 2;
        }
        std::uint64_t length = std::stoull(
            record.Field("Content-Length").empty() ? "0" : record.Field("Content-Length"));
        std::size_t blockAt = headEnd + 4;
        if (blockAt + length > text.size())
            return {};
        record.m_strBlock = text.substr(blockAt, length);
        record.m_bEndsWell = text.substr(blockAt + length) == "\r\n\r\n";
        records.push_back(std::move(record));
    }
    return records;
}
