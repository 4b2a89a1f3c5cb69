/*
 * Keeps a per-install value of decimal digits in the registry store and derives the 8-byte file
 * key from it, then fills the user's shell-folder paths. InitInstallKeyAndShellFolders does the
 * work and fills the globals defined here. It reuses a stored value when it reads as 1 to 8
 * digits, and otherwise makes a new one and stores it. Then it derives the key through the
 * caller's cipher and builds the folders from HOME and the XDG variables.
 */
#include "market/InstallKey.h"

#include "market/Log.h"
#include "platform/core/Profile.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

char g_szInstallValue[9] = {};
BYTE g_abInstallKey[8] = {};
std::string g_strProgramsDir;
std::string g_strDesktopDir;
std::string g_strCommonProgramsDir;

namespace {

bool IsDigits(const std::string& s)
{
    // The 8-digit bound keeps a stored value short enough for the 9-byte buffer and its NUL.
    if (s.empty() || s.size() > 8)
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

std::string EnvOr(const char* name, const std::string& def)
{
    const char* v = std::getenv(name);
    // A variable that is set but empty counts as unset.
    return (v && *v) ? std::string(v) : def;
}

} // namespace

void MakeInstallValue(char out[9])
{
    // the system's random source, not a clock-seeded rand(): the value keys the group-account files
    std::random_device rd;
    std::uniform_int_distribution<int> dist(0, 9999);
    int a = dist(rd);
    int b = dist(rd);
    // Each draw is zero-padded to four digits, so 42 and 7 give "00420007".
    std::snprintf(out, 9, "%4.4d%4.4d", a, b);
}

void DeriveInstallKey(const char value[9], InstallKeyCipher cipher, BYTE out[8])
{
    std::memset(out, 0, 8);
    if (!cipher)
        return;
    BYTE key[8] = {};
    // A shorter stored value such as "123" gives the key bytes '1','2','3' and then five zeros,
    // because the buffer was zeroed first.
    std::memcpy(key, value, 8);
    static const BYTE kPlain[8] = {'W', 'd', '4', '%', 'H', 's', '7', 'm'};
    cipher(key, kPlain, out);
}

BOOL InitInstallKeyAndShellFolders(InstallKeyCipher cipher)
{
    std::string stored = RegGetString(kInstallRegKey, kInstallRegValue, "");
    std::memset(g_szInstallValue, 0, sizeof g_szInstallValue);
    if (IsDigits(stored)) {
        std::memcpy(g_szInstallValue, stored.data(), stored.size());
    } else {
        MakeInstallValue(g_szInstallValue);
        // When the store fails, this run still uses the new value.
        if (!RegSetString(kInstallRegKey, kInstallRegValue, g_szInstallValue))
            WriteLog("per-install value could not be stored; group-account files of this run use a new key");
    }
    DeriveInstallKey(g_szInstallValue, cipher, g_abInstallKey);

    // They are cleared first, so without HOME all three stay empty.
    g_strProgramsDir.clear();
    g_strDesktopDir.clear();
    g_strCommonProgramsDir.clear();
    const char* home = std::getenv("HOME");
    if (!home || !*home)
        return FALSE;
    std::string h = home;
    // With HOME=/home/u and XDG_DATA_HOME unset, this gives /home/u/.local/share/applications.
    g_strProgramsDir = EnvOr("XDG_DATA_HOME", h + "/.local/share") + "/applications";
    g_strDesktopDir = EnvOr("XDG_DESKTOP_DIR", h + "/Desktop");
    g_strCommonProgramsDir = "/usr/share/applications";
    return TRUE;
}
