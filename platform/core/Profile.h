// Profile (INI) functions with Windows semantics: case-insensitive section and key names, defaults,
// file order kept, Chinese names; each file is read as UTF-8, or as GBK when it is not valid UTF-8,
// and written back in the encoding it was read in (by new file and rename).
// Paths are the program's own (Windows separators allowed). Text in and out is UTF-8.
#pragma once
#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

std::string GetPrivateProfileString(const std::string& section, const std::string& key, const std::string& def,
                                    const std::string& file);
UINT GetPrivateProfileInt(const std::string& section, const std::string& key, int def, const std::string& file);
// "key=value" lines of a section, in file order
std::vector<std::string> GetPrivateProfileSection(const std::string& section, const std::string& file);
std::vector<std::string> GetPrivateProfileSectionNames(const std::string& file);
std::vector<std::string> GetPrivateProfileKeys(const std::string& section, const std::string& file);
// value empty-string writes an empty value; DeletePrivateProfileKey/Section remove
BOOL WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);
BOOL DeletePrivateProfileKey(const std::string& section, const std::string& key, const std::string& file);
BOOL DeletePrivateProfileSection(const std::string& section, const std::string& file);
// replaces a section by "key=value" lines as given (keys may repeat, as in a list of tabs); false
// for a line that holds a line break or no '='
BOOL WritePrivateProfileSection(const std::string& section, const std::vector<std::string>& lines,
                                const std::string& file);

// The registry store: a small INI file in the user's configuration folder (BV_REGISTRY_FILE overrides it).
// keyPath like "Software\\Microsoft\\Windows\\DispFont".
std::string RegGetString(const std::string& keyPath, const std::string& name, const std::string& def);
BOOL RegSetString(const std::string& keyPath, const std::string& name, const std::string& value);
std::string RegistryFilePath();
