#include "platform/core/Secret.h"

#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <filesystem>
#include <mutex>

namespace {

constexpr const char* kPrefix = "BVP1:";
constexpr int kKeyBytes = 32;
constexpr int kNonceBytes = 16;
constexpr int kTagBytes = 32;

std::mutex g_keyMutex;

QByteArray RandomBytes(int n)
{
    QByteArray b(n, '\0');
    QRandomGenerator::system()->generate(reinterpret_cast<quint32*>(b.data()),
                                         reinterpret_cast<quint32*>(b.data()) + n / 4);
    return b;
}

// the per-user key, made on first use; an unreadable or damaged key file gives an empty key
QByteArray UserKey(bool create)
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    const std::string path = SecretKeyFilePath();
    std::string bytes;
    if (ReadFileBytes(path, bytes) && bytes.size() == kKeyBytes)
        return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
    if (!create || FileExists(path))
        return {};
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty() && !MakeDirs(dir.string()))
        return {};
    QByteArray key = RandomBytes(kKeyBytes);
    if (!WriteFileAtomic(path, std::string_view(key.constData(), static_cast<std::size_t>(key.size())), true))
        return {};
    return key;
}

QByteArray Mac(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// keystream of HMAC-SHA256 over the nonce and a block counter, XORed with the data
QByteArray Cipher(const QByteArray& key, const QByteArray& nonce, const QByteArray& in)
{
    QByteArray out = in;
    for (int block = 0; block * 32 < in.size(); ++block) {
        QByteArray ctr = "enc" + nonce;
        ctr.append(static_cast<char>((block >> 24) & 0xFF));
        ctr.append(static_cast<char>((block >> 16) & 0xFF));
        ctr.append(static_cast<char>((block >> 8) & 0xFF));
        ctr.append(static_cast<char>(block & 0xFF));
        QByteArray ks = Mac(key, ctr);
        for (int i = 0; i < 32 && block * 32 + i < in.size(); ++i)
            out[block * 32 + i] = static_cast<char>(out[block * 32 + i] ^ ks[i]);
    }
    return out;
}

} // namespace

std::string SecretKeyFilePath()
{
    std::filesystem::path reg(RegistryFilePath());
    return (reg.parent_path() / "secret.key").string();
}

bool IsProtectedSecret(const std::string& text) { return text.rfind(kPrefix, 0) == 0; }

std::string ProtectSecret(const std::string& plain)
{
    QByteArray key = UserKey(true);
    if (key.isEmpty())
        return {};
    QByteArray nonce = RandomBytes(kNonceBytes);
    QByteArray body = Cipher(key, nonce, QByteArray(plain.data(), static_cast<int>(plain.size())));
    QByteArray tag = Mac(key, "tag" + nonce + body);
    QByteArray all = nonce + tag + body;
    return kPrefix + all.toBase64().toStdString();
}

bool UnprotectSecret(const std::string& text, std::string& plain)
{
    plain.clear();
    if (!IsProtectedSecret(text))
        return false;
    QByteArray all =
        QByteArray::fromBase64(QByteArray::fromStdString(text.substr(std::char_traits<char>::length(kPrefix))));
    if (all.size() < kNonceBytes + kTagBytes)
        return false;
    QByteArray key = UserKey(false);
    if (key.isEmpty())
        return false;
    QByteArray nonce = all.left(kNonceBytes), tag = all.mid(kNonceBytes, kTagBytes),
               body = all.mid(kNonceBytes + kTagBytes);
    // compared whole, not stopping at the first differing byte
    QByteArray want = Mac(key, "tag" + nonce + body);
    int diff = 0;
    for (int i = 0; i < kTagBytes; ++i)
        diff |= want[i] ^ tag[i];
    if (diff)
        return false;
    QByteArray p = Cipher(key, nonce, body);
    plain.assign(p.constData(), static_cast<std::size_t>(p.size()));
    return true;
}
