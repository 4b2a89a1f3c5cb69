#include "platform/core/Secret.h"

#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <sodium.h>

#include <filesystem>
#include <mutex>
#include <string>

#include <unistd.h>

namespace {

constexpr const char* kPrefix = "BVP2:";
// the earlier form: HMAC-SHA256 keystream and tag, read only
constexpr const char* kOldPrefix = "BVP1:";
constexpr int kKeyBytes = 32;
constexpr int kOldNonceBytes = 16;
constexpr int kOldTagBytes = 32;
static_assert(crypto_secretbox_KEYBYTES == kKeyBytes, "the key file holds one secretbox key");

std::mutex g_keyMutex;

bool SodiumReady()
{
    static const bool ok = sodium_init() >= 0;
    return ok;
}

bool HasPrefix(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// the per-user key, made on first use; an unreadable or damaged key file gives an empty key
QByteArray UserKey(bool create)
{
    std::lock_guard<std::mutex> lock(g_keyMutex);
    const std::string path = SecretKeyFilePath();
    auto readKey = [&path]() -> QByteArray {
        std::string bytes;
        if (ReadFileBytes(path, bytes) && bytes.size() == kKeyBytes)
            return QByteArray(bytes.data(), static_cast<int>(bytes.size()));
        return {};
    };
    if (QByteArray key = readKey(); !key.isEmpty())
        return key;
    // a key file that appeared since is another program's new key (read again); one still unreadable
    // is damaged and is never replaced, so that what was sealed under it is not lost for good
    if (!create || FileExists(path))
        return create ? readKey() : QByteArray();
    std::filesystem::path dir = std::filesystem::path(path).parent_path();
    if (!dir.empty() && !MakeDirs(dir.string()))
        return {};
    QByteArray key(kKeyBytes, '\0');
    crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(key.data()));
    // Another process may make its key at the same moment: the key is written whole to a file of this
    // process and linked into place only where no key file is yet, so one key wins and the loser
    // reads the winner's (two keys in turn would leave what was sealed under the first unreadable).
    const std::string mine = path + "." + std::to_string(::getpid()) + ".new";
    if (!WriteFileAtomic(mine, std::string_view(key.constData(), static_cast<std::size_t>(key.size())), true))
        return {};
    const bool won = ::link(mine.c_str(), path.c_str()) == 0;
    std::error_code ec;
    std::filesystem::remove(mine, ec);
    return won ? key : readKey();
}

const unsigned char* Bytes(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }

QByteArray OldMac(const QByteArray& key, const QByteArray& data)
{
    return QMessageAuthenticationCode::hash(data, key, QCryptographicHash::Sha256);
}

// the earlier form's keystream: HMAC-SHA256 over the nonce and a block counter, XORed with the data
QByteArray OldCipher(const QByteArray& key, const QByteArray& nonce, const QByteArray& in)
{
    QByteArray out = in;
    for (int block = 0; block * 32 < in.size(); ++block) {
        QByteArray ctr = "enc" + nonce;
        ctr.append(static_cast<char>((block >> 24) & 0xFF));
        ctr.append(static_cast<char>((block >> 16) & 0xFF));
        ctr.append(static_cast<char>((block >> 8) & 0xFF));
        ctr.append(static_cast<char>(block & 0xFF));
        QByteArray ks = OldMac(key, ctr);
        for (int i = 0; i < 32 && block * 32 + i < in.size(); ++i)
            out[block * 32 + i] = static_cast<char>(out[block * 32 + i] ^ ks[i]);
    }
    return out;
}

bool OpenOld(const QByteArray& key, const QByteArray& all, std::string& plain)
{
    if (all.size() < kOldNonceBytes + kOldTagBytes)
        return false;
    QByteArray nonce = all.left(kOldNonceBytes), tag = all.mid(kOldNonceBytes, kOldTagBytes),
               body = all.mid(kOldNonceBytes + kOldTagBytes);
    QByteArray want = OldMac(key, "tag" + nonce + body);
    if (sodium_memcmp(want.constData(), tag.constData(), kOldTagBytes) != 0)
        return false;
    QByteArray p = OldCipher(key, nonce, body);
    plain.assign(p.constData(), static_cast<std::size_t>(p.size()));
    return true;
}

bool Open(const QByteArray& key, const QByteArray& all, std::string& plain)
{
    constexpr int kNonce = crypto_secretbox_NONCEBYTES, kMac = crypto_secretbox_MACBYTES;
    if (all.size() < kNonce + kMac)
        return false;
    const std::size_t cipherLen = static_cast<std::size_t>(all.size() - kNonce);
    std::string out(cipherLen - kMac, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(out.data()), Bytes(all) + kNonce, cipherLen,
                                   Bytes(all), Bytes(key)) != 0)
        return false;
    plain = std::move(out);
    return true;
}

} // namespace

std::string SecretKeyFilePath()
{
    std::filesystem::path reg(RegistryFilePath());
    return (reg.parent_path() / "secret.key").string();
}

bool IsProtectedSecret(const std::string& text) { return HasPrefix(text, kPrefix) || HasPrefix(text, kOldPrefix); }

bool IsOutdatedSecret(const std::string& text) { return HasPrefix(text, kOldPrefix); }

std::string ProtectSecret(const std::string& plain)
{
    if (!SodiumReady())
        return {};
    QByteArray key = UserKey(true);
    if (key.isEmpty())
        return {};
    QByteArray all(static_cast<int>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size()), '\0');
    auto* out = reinterpret_cast<unsigned char*>(all.data());
    randombytes_buf(out, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES, reinterpret_cast<const unsigned char*>(plain.data()),
                          plain.size(), out, Bytes(key));
    sodium_memzero(key.data(), static_cast<std::size_t>(key.size()));
    return kPrefix + all.toBase64().toStdString();
}

bool UnprotectSecret(const std::string& text, std::string& plain)
{
    plain.clear();
    const bool old = IsOutdatedSecret(text);
    if (!SodiumReady() || !IsProtectedSecret(text))
        return false;
    const std::string body = text.substr(std::char_traits<char>::length(old ? kOldPrefix : kPrefix));
    QByteArray::FromBase64Result all =
        QByteArray::fromBase64Encoding(QByteArray::fromStdString(body), QByteArray::AbortOnBase64DecodingErrors);
    if (!all)
        return false;
    QByteArray key = UserKey(false);
    if (key.isEmpty())
        return false;
    const bool ok = old ? OpenOld(key, *all, plain) : Open(key, *all, plain);
    sodium_memzero(key.data(), static_cast<std::size_t>(key.size()));
    return ok;
}

std::string HashPassword(const std::string& plain)
{
    if (!SodiumReady())
        return {};
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str(out, plain.data(), plain.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return out;
}

bool VerifyPasswordHash(const std::string& hash, const std::string& plain)
{
    if (!SodiumReady() || hash.empty() || hash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(hash.c_str(), plain.data(), plain.size()) == 0;
}
