/*
 * Encodes integers and strings onto the end of a growing byte string, and decodes them from a
 * borrowed view. Fixed-size reads and string reads alike go through Take, the one place that moves
 * the position. ReadString gets its count from ReadLength, checks it, takes the bytes and converts
 * wide ones to UTF-8. Values carry no type tag, so a caller has to read them in the order and with
 * the widths they were written.
 */
#include "storage/Archive.h"

namespace {

constexpr std::uint16_t kWideMarker = 0xFFFE;
constexpr std::uint16_t kLongMarker = 0xFFFF;

// The first byte holds the length bits and the top of the code, each later one six more bits:
// 0x20AC gives E2 82 AC. Surrogates are not filtered here, so the caller replaces them first.
void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

std::uint32_t LittleEndian(std::string_view bytes) {
    std::uint32_t value = 0;
    // From the last byte down, so the last ends up highest: 34 12 gives 0x1234. More than four
    // bytes would push the earlier ones out of the value.
    for (std::size_t i = bytes.size(); i-- > 0;)
        value = value << 8 | static_cast<unsigned char>(bytes[i]);
    return value;
}

}  // namespace

void CArchiveWriter::WriteUInt16(std::uint16_t value) {
    m_strData += static_cast<char>(value & 0xFF);
    m_strData += static_cast<char>(value >> 8);
}

void CArchiveWriter::WriteUInt32(std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        m_strData += static_cast<char>((value >> shift) & 0xFF);
}

void CArchiveWriter::WriteInt32(std::int32_t value) {
    WriteUInt32(static_cast<std::uint32_t>(value));
}

bool CArchiveWriter::WriteString(std::string_view text) {
    if (text.size() >= 0xFFFFFFFFu)
        return false;
    const auto length = static_cast<std::uint32_t>(text.size());
    // 255 itself needs the longer form, as a lone 0xFF announces it: length 255 is written FF FF
    // 00.
    if (length < 0xFF) {
        m_strData += static_cast<char>(length);
    } else if (length < kWideMarker) {
        m_strData += '\xFF';
        WriteUInt16(static_cast<std::uint16_t>(length));
    } else {
        m_strData += '\xFF';
        WriteUInt16(kLongMarker);
        WriteUInt32(length);
    }
    m_strData.append(text);
    return true;
}

bool CArchiveReader::Fail() {
    m_bFailed = true;
    return false;
}

bool CArchiveReader::Take(std::size_t count, std::string_view& bytes) {
    // The count is compared with what is left, not added to the position, so a huge count cannot
    // wrap around.
    if (m_bFailed || count > Remaining())
        return Fail();
    bytes = m_data.substr(m_nPos, count);
    m_nPos += count;
    return true;
}

bool CArchiveReader::ReadUInt16(std::uint16_t& value) {
    std::string_view bytes;
    if (!Take(2, bytes))
        return false;
    value = static_cast<std::uint16_t>(LittleEndian(bytes));
    return true;
}

bool CArchiveReader::ReadUInt32(std::uint32_t& value) {
    std::string_view bytes;
    if (!Take(4, bytes))
        return false;
    value = LittleEndian(bytes);
    return true;
}

bool CArchiveReader::ReadInt32(std::int32_t& value) {
    std::uint32_t bits = 0;
    if (!ReadUInt32(bits))
        return false;
    value = static_cast<std::int32_t>(bits);
    return true;
}

bool CArchiveReader::ReadLength(std::uint32_t& length, bool& wide) {
    wide = false;
    // A second round happens only after the wide marker: FF FE FF 03 sets wide, then gives length
    // 3.
    for (int prefix = 0; prefix < 2; ++prefix) {
        std::string_view first;
        if (!Take(1, first))
            return false;
        // Compared as a char: where char is signed, the byte would never equal the integer 0xFF.
        if (first[0] != '\xFF') {
            length = static_cast<unsigned char>(first[0]);
            return true;
        }
        std::uint16_t word = 0;
        if (!ReadUInt16(word))
            return false;
        if (word == kLongMarker)
            return ReadUInt32(length);
        if (word != kWideMarker) {
            length = word;
            return true;
        }
        // The wide marker is followed by the length proper; a second marker is no length.
        if (wide)
            break;
        wide = true;
    }
    return Fail();
}

bool CArchiveReader::ReadString(std::string& text) {
    std::uint32_t length = 0;
    bool wide = false;
    if (!ReadLength(length, wide))
        return false;
    // Checked against what is left before anything is taken, so the count cannot overflow
    // into a small number nor ask for more than the stream holds.
    const std::uint64_t bytes = wide ? std::uint64_t{length} * 2 : length;
    if (bytes > Remaining())
        return Fail();
    std::string_view data;
    if (!Take(static_cast<std::size_t>(bytes), data))
        return false;
    text = wide ? Utf16LeToUtf8(data) : std::string(data);
    return true;
}

std::string Utf16LeToUtf8(std::string_view units) {
    std::string out;
    out.reserve(units.size());
    // An odd last byte is dropped by the division.
    const std::size_t count = units.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t unit = LittleEndian(units.substr(i * 2, 2));
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < count) {
            std::uint32_t low = LittleEndian(units.substr(i * 2 + 2, 2));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half gives ten bits: D83D DE00 becomes 0x10000 + 0xF400 + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // Only this unit is used up, so whatever follows an unpaired one is still decoded by
        // itself.
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? 0xFFFD : unit);
    }
    return out;
}
