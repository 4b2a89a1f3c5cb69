/*
 * Reads the formula configuration through the profile helpers and answers code look-ups from the
 * loaded vectors. Load clears the object, then fills the top-level categories, the types listed in
 * the section named after the first category, and the special entries. LoadFunctions replaces only
 * the function-type keys and the function catalogue. The look-ups do linear searches through these
 * parallel vectors.
 */
#include "formula/FormerConfig.h"

#include "platform/core/Codec.h"
#include "platform/core/FileIO.h"
#include "platform/core/Profile.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sstream>

namespace {

// "key=value" -> key, value
void SplitLine(const std::string& line, std::string& key, std::string& value)
{
    // Without an '=' the whole line is the key and the value is empty.
    std::size_t eq = line.find('=');
    key = line.substr(0, eq);
    value = eq == std::string::npos ? std::string() : line.substr(eq + 1);
}

bool ToInt(const std::string& s, int& out)
{
    errno = 0;
    char* end = nullptr;
    // Text after the digits is accepted: "12abc" gives 12. A string with no leading number, or one
    // outside the int range, is rejected.
    long v = std::strtol(s.c_str(), &end, 10);
    if (end == s.c_str() || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

std::vector<std::string> Fields(const std::string& value)
{
    std::vector<std::string> out;
    // Runs of whitespace count as a single separator, and empty fields never appear.
    std::istringstream in(value); // blanks and tabs separate the fields
    std::string f;
    while (in >> f)
        out.push_back(f);
    return out;
}

} // namespace

bool CFormerConfig::Load(const std::string& path)
{
    if (!FileExists(path))
        return false;
    *this = CFormerConfig{};
    std::string key, value;
    for (const std::string& line : GetPrivateProfileSection("总类", path)) {
        SplitLine(line, key, value);
        int number = 0;
        // a code character, one separator, then the category number
        if (value.size() < 3 || !ToInt(value.substr(2), number))
            continue;
        // The three category vectors grow together, so one index names, codes and numbers the same
        // category. Example: value "A,12" gives code 'A' and number 12.
        m_aCategoryNames.push_back(key);
        m_aCategoryCodes.push_back(value[0]);
        m_aCategoryNumbers.push_back(number);
    }
    if (!m_aCategoryNames.empty()) {
        // Types come only from the section whose name equals the first category's key.
        for (const std::string& line : GetPrivateProfileSection(m_aCategoryNames.front(), path)) {
            SplitLine(line, key, value);
            int code = 0;
            if (!ToInt(value, code))
                continue;
            m_aTypeNames.push_back(key);
            m_aTypeCodes.push_back(code);
        }
    }
    for (const std::string& line : GetPrivateProfileSection("SpecialFormer", path)) {
        SplitLine(line, key, value);
        int id = 0, number = 0;
        std::vector<std::string> f = Fields(value);
        // The key must be a numeric id and the first field a number. The name and text fields are
        // optional and are left empty when absent.
        if (!ToInt(key, id) || f.empty() || !ToInt(f[0], number))
            continue;
        SPECIALFORMER r{};
        r.dwId = static_cast<DWORD>(id);
        r.byNumber = static_cast<BYTE>(number);
        // bounded: a long name or text is cut to its field, never written past it
        Utf8ToField(f.size() > 1 ? f[1] : std::string(), r.szName, sizeof r.szName);
        Utf8ToField(f.size() > 2 ? f[2] : std::string(), r.szText, sizeof r.szText);
        m_aSpecial.push_back(r);
    }
    return true;
}

bool CFormerConfig::LoadFunctions(const std::string& path, std::vector<std::string>* pErrors)
{
    m_aFunTypes = GetPrivateProfileKeys("FunType", path);
    // Function types are replaced by this call, and entries read before a bad line stay in
    // m_aFunctions after it returns false.
    m_aFunctions.clear();
    std::string key, value;
    for (const std::string& line : GetPrivateProfileSection("FunName", path)) {
        SplitLine(line, key, value);
        std::vector<std::string> f = Fields(value);
        int id = 0, type = 0;
        bool ok = f.size() >= 4 && ToInt(key, id) && ToInt(f[0], type);
        // The length limit applies to the name converted to GBK bytes, not to its UTF-8 length.
        if (ok && Utf8ToGbk(f[2]).size() > 16) { // 16 characters of the original's GBK text
            if (pErrors)
                pErrors->push_back("Former IdStr too long!");
            ok = false;
        }
        if (!ok) {
            if (pErrors)
                pErrors->push_back(MapPath(path) + " Error!");
            return false;
        }
        // Field order is type, insert text, name, then description.
        m_aFunctions.push_back({static_cast<WORD>(id), static_cast<BYTE>(type), f[1], f[2], f[3]});
    }
    return true;
}

// Example: 5 stays 5, 9 to 60 map to 0, 61 to 80 map to 1, and anything above 80 maps to 8.
int CFormerConfig::MapFormulaTypeCode(int code)
{
    if (code < 9)
        return code;
    if (code <= 60)
        return 0;
    if (code <= 80)
        return 1;
    return 8;
}

int CFormerConfig::GetFormulaCategoryIndex(int code) const
{
    // Only the low byte is matched, so 0x105 looks up 5. A code with no match yields index 0.
    int i = FindInIntArray(m_aCategoryNumbers, code & 0xFF);
    return i < 0 ? 0 : i;
}

std::string CFormerConfig::GetFormulaCategoryValue(int code) const
{
    // Codes below 9 are top-level category numbers. A larger code that matches a category other
    // than the first has no name, and other larger codes are looked up among the type codes.
    int top = FindInIntArray(m_aCategoryNumbers, code);
    if (code < 9)
        return top < 0 ? std::string() : m_aCategoryNames[top];
    if (top > 0)
        return {};
    int t = FindInIntArray(m_aTypeCodes, code);
    return t < 0 ? std::string() : m_aTypeNames[t];
}

int CFormerConfig::FindInIntArray(const std::vector<int>& array, int value)
{
    // The first match wins, and -1 means the value is absent.
    for (std::size_t i = 0; i < array.size(); ++i)
        if (array[i] == value)
            return static_cast<int>(i);
    return -1;
}
