#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The archive stream of profile files: little-endian integers and length-prefixed strings.
//
// A string is its length followed by its bytes, without terminator. The length takes one byte
// below 255; otherwise the byte 0xFF and a 16-bit length below 0xFFFE; otherwise 0xFF, the
// 16-bit value 0xFFFF and a 32-bit length. The reader also takes the wide form that the writer
// never produces: 0xFF, the 16-bit value 0xFFFE, then a length as above counting UTF-16LE
// units, which come back as UTF-8.
//
// Neither class is shared between threads.

class CArchiveWriter {
public:
    void WriteUInt16(std::uint16_t value);
    void WriteUInt32(std::uint32_t value);
    void WriteInt32(std::int32_t value);
    // Strings of 4 GiB or more cannot be written: false, and nothing is written.
    bool WriteString(std::string_view text);

    const std::string& Data() const { return m_strData; }

private:
    std::string m_strData;
};

// Reads from bytes it does not own; they must outlive the reader. Every read checks what
// remains before it takes or allocates anything, so a truncated or hostile stream makes a read
// fail (false, the value left alone) and never asks for more memory than the stream holds.
// After a failed read the reader stays failed.
class CArchiveReader {
public:
    explicit CArchiveReader(std::string_view data) : m_data(data) {}

    bool ReadUInt16(std::uint16_t& value);
    bool ReadUInt32(std::uint32_t& value);
    bool ReadInt32(std::int32_t& value);
    bool ReadString(std::string& text);

    std::size_t Remaining() const { return m_data.size() - m_nPos; }
    bool Failed() const { return m_bFailed; }

private:
    bool Take(std::size_t count, std::string_view& bytes);
    // The length of a narrow string, or of a wide one (wide set) after its marker.
    bool ReadLength(std::uint32_t& length, bool& wide);
    bool Fail();

    std::string_view m_data;
    std::size_t m_nPos = 0;
    bool m_bFailed = false;
};

// UTF-16LE units as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16LeToUtf8(std::string_view units);
