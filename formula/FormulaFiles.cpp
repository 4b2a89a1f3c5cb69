#include "formula/FormulaFiles.h"

#include "platform/core/Profile.h"

bool CFormulaFiles::Load(const std::string& home, const std::string& profile, std::vector<std::string>& messages)
{
    const std::string former = home + "former.cfg";
    if (!m_config.Load(former)) {
        messages.push_back(CFormerConfig::kMissingMessage);
        return false;
    }
    if (!m_config.LoadFunctions(home + "FormFun.cfg", &messages)) return false;
    m_pStore = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(home));
    const int stored = static_cast<int>(GetPrivateProfileInt("System", "SysTechObjCnt", 0, profile));
    if (m_pStore->LoadFormulaIndex()) {
        m_pStore->SetBuiltinCount(stored);
        if (m_pStore->GetBuiltinCount() != stored)
            WritePrivateProfileString("System", "SysTechObjCnt", std::to_string(m_pStore->GetBuiltinCount()), profile);
    } else {
        m_pStore->SetBuiltinCount(stored);
    }
    return true;
}

CFormulaFiles& TheFormulaFiles()
{
    static CFormulaFiles files;
    return files;
}
