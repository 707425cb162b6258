// Placeholder bodies, replaced by the real local files.
#include "storage/LocalFile.h"

CLocalFile::~CLocalFile() = default;
bool CLocalFile::Open(const std::string& path, unsigned, std::string& error) {
    m_strPath = path;
    error = "not built yet";
    return false;
}
void CLocalFile::Write(const char*, std::size_t) {}
std::size_t CLocalFile::Read(char*, std::size_t) { return 0; }
std::uint64_t CLocalFile::GetLength() { return 0; }
void CLocalFile::SetLength(std::uint64_t) {}
void CLocalFile::SeekRead(std::uint64_t offset) { m_nReadPos = offset; }
void CLocalFile::CloseWithTime(FileTime) {}
void CLocalFile::Close() {}
void CLocalFile::Flush() {}
