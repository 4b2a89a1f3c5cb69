// Short secrets (saved passwords) protected at rest: enciphered and authenticated (libsodium's
// secretbox) under a random per-user key that lives owner-only in the user's configuration folder,
// never beside the data. The protected form is text ("BVP2:" and base64), so it fits a settings
// value or a file alike. The earlier form ("BVP1:") is still read, so that a caller can store the
// secret again in the current one.
#pragma once
#include <string>

// the protected form of a secret; empty when the per-user key cannot be had
std::string ProtectSecret(const std::string& plain);
// false, with plain empty, when the text is not a protected secret, was made under another key,
// or was altered or cut short
bool UnprotectSecret(const std::string& text, std::string& plain);
bool IsProtectedSecret(const std::string& text);
// a protected secret in the earlier form: read it, then store ProtectSecret's form in its place
bool IsOutdatedSecret(const std::string& text);
// the per-user key file: beside the registry store (its folder follows BV_REGISTRY_FILE)
std::string SecretKeyFilePath();

// A password that is only ever checked, kept as a salted slow hash (text, fits a file or a value);
// empty when hashing failed
std::string HashPassword(const std::string& plain);
// true when plain is the password the hash was made from
bool VerifyPasswordHash(const std::string& hash, const std::string& plain);
