// Short secrets (saved passwords) protected at rest: enciphered and authenticated under a random
// per-user key that lives owner-only in the user's configuration folder, never beside the data.
// The protected form is text ("BVP1:" and base64), so it fits a settings value or a file alike.
#pragma once
#include <string>

// the protected form of a secret; empty when the per-user key cannot be had
std::string ProtectSecret(const std::string& plain);
// false when the text is not a protected secret, was made under another key or was altered
bool UnprotectSecret(const std::string& text, std::string& plain);
bool IsProtectedSecret(const std::string& text);
// the per-user key file: beside the registry store (its folder follows BV_REGISTRY_FILE)
std::string SecretKeyFilePath();
