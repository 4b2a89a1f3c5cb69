// The formula configuration read at start-up: formula categories and types ("former.cfg") and the
// function catalogue of the insert-function dialog ("FormFun.cfg"), plus the category look-ups
// the editor and the manager use.
#pragma once

#include "platform/core/WinTypes.h"

#include <string>
#include <vector>

#pragma pack(push, 1)
struct SPECIALFORMER {
    DWORD dwId;
    BYTE byNumber;
    char szName[9];  // GBK
    char szText[21]; // GBK
};
#pragma pack(pop)
static_assert(sizeof(SPECIALFORMER) == 35);

struct FORMULACATALOGENTRY {
    WORD wId;
    BYTE byType;
    std::string strInsert; // what the dialog inserts into the source
    std::string strName;   // at most 16 characters
    std::string strText;
};

class CFormerConfig {
public:
    // "former.cfg": false when the file is missing (the caller shows kMissingMessage and stops).
    bool Load(const std::string& path);
    // "FormFun.cfg": false at the first FunName entry with a missing field; *pError then holds the
    // messages to show, in order ("Former IdStr too long!" for an over-long name, then path + " Error!").
    bool LoadFunctions(const std::string& path, std::vector<std::string>* pErrors = nullptr);

    static constexpr const char* kMissingMessage = "找不到former.cfg文件！";

    // Category operations of the editor and the manager.
    static int MapFormulaTypeCode(int code);
    int GetFormulaCategoryIndex(int code) const;
    // The category or type name of a code; empty (no name) when nothing matches.
    std::string GetFormulaCategoryValue(int code) const;
    static int FindInIntArray(const std::vector<int>& array, int value);

    // "总类": top-level categories in file order.
    std::vector<std::string> m_aCategoryNames;
    std::vector<char> m_aCategoryCodes;
    std::vector<int> m_aCategoryNumbers;
    // Types of the first category: names and codes in file order.
    std::vector<std::string> m_aTypeNames;
    std::vector<int> m_aTypeCodes;
    std::vector<SPECIALFORMER> m_aSpecial;
    // FormFun.cfg
    std::vector<std::string> m_aFunTypes;
    std::vector<FORMULACATALOGENTRY> m_aFunctions;
};
