// The per-install value and the local file key derived from it, and the user's shell folders.
// The value (8 decimal digits) lives in the per-user registry store, HKCU
// "Software\Microsoft\Windows\DispFont" value "Kerro"; the store is owner-only. The key is never stored.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>

extern char g_szInstallValue[9];
extern BYTE g_abInstallKey[8];
extern std::string g_strProgramsDir;
extern std::string g_strDesktopDir;
extern std::string g_strCommonProgramsDir;

// One DES-ECB block under an 8-byte key (the trading side's DES); the key derivation needs it.
using InstallKeyCipher = void (*)(const BYTE key[8], const BYTE in[8], BYTE out[8]);

// Reads the stored value (or makes and stores a new one from the system's random source), derives
// g_abInstallKey with cipher (left zero when cipher is null) and fills the shell folders.
// FALSE when a shell folder cannot be found (callers ignore it).
BOOL InitInstallKeyAndShellFolders(InstallKeyCipher cipher);

// 8 random decimal digits, NUL-terminated, from the system's random source.
void MakeInstallValue(char out[9]);
// DES-ECB of the constant "Wd4%Hs7m" under the first 8 bytes of value.
void DeriveInstallKey(const char value[9], InstallKeyCipher cipher, BYTE out[8]);

constexpr const char* kInstallRegKey = "Software\\Microsoft\\Windows\\DispFont";
constexpr const char* kInstallRegValue = "Kerro";
