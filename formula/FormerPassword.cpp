#include "formula/FormerPassword.h"

#include "platform/core/FileIO.h"
#include "platform/core/Secret.h"

namespace {
constexpr std::size_t kLegacyOffset = 20;

// the complemented password at offset 20, up to its 0 byte (at most 19 bytes); the field is read
// whenever offset 20 exists, so a one-character password is not lost
std::string ReadLegacy(const std::string& bytes)
{
    std::string out;
    for (std::size_t i = kLegacyOffset; i < bytes.size() && i < kLegacyOffset + CFormerPassword::kMaxChars; ++i) {
        if (bytes[i] == 0)
            return out;
        out.push_back(static_cast<char>(~static_cast<unsigned char>(bytes[i])));
    }
    // no terminator: not a field this program wrote
    return bytes.size() > kLegacyOffset + CFormerPassword::kMaxChars ? std::string() : out;
}

bool WipeLegacy(const std::string& path, std::string bytes)
{
    bool any = false;
    for (std::size_t i = kLegacyOffset; i < bytes.size() && i < kLegacyOffset + 20; ++i) {
        any = any || bytes[i] != 0;
        bytes[i] = 0;
    }
    return !any || WriteFileAtomic(path, bytes, true);
}
} // namespace

CFormerPassword& FormerPassword()
{
    static CFormerPassword s_password;
    return s_password;
}

void CFormerPassword::Load(const std::string& enterDat, const std::string& hashFile)
{
    m_bLoaded = true;
    m_bUnlocked = false;
    m_strEnterDat = enterDat;
    m_strHashFile = hashFile;
    m_strHash.clear();
    std::string text;
    if (ReadFileBytes(hashFile, text)) {
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        m_strHash = text;
    }
    std::string bytes;
    if (!ReadFileBytes(enterDat, bytes) || bytes.size() <= kLegacyOffset)
        return;
    const std::string legacy = ReadLegacy(bytes);
    if (legacy.empty())
        return;
    // the hash file holds the newer password when both are there
    if (!m_strHash.empty() || Set(legacy))
        WipeLegacy(enterDat, bytes);
}

bool CFormerPassword::Verify(const std::string& plain) const
{
    return !m_strHash.empty() && VerifyPasswordHash(m_strHash, plain);
}

bool CFormerPassword::Set(const std::string& plain)
{
    if (plain.empty()) {
        m_strHash.clear();
        return m_strHashFile.empty() || !FileExists(m_strHashFile) || RemoveFile(m_strHashFile);
    }
    std::string hash = HashPassword(plain);
    if (hash.empty())
        return false;
    m_strHash = hash;
    return m_strHashFile.empty() || WriteFileAtomic(m_strHashFile, hash + "\n", true);
}
