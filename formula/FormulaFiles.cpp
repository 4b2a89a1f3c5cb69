#include "formula/FormulaFiles.h"

#include "platform/core/Profile.h"

bool LoadFormulaFiles(const std::string& home, const std::string& profile, CFormerConfig& config,
                      std::unique_ptr<CFormulaStore>& store, std::vector<std::string>& messages)
{
    if (!config.Load(home + "former.cfg")) {
        messages.push_back(CFormerConfig::kMissingMessage);
        return false;
    }
    if (!config.LoadFunctions(home + "FormFun.cfg", &messages)) return false;
    store = std::make_unique<CFormulaStore>(CFormulaStore::Paths::InProgramDir(home));
    const int stored = static_cast<int>(GetPrivateProfileInt("System", "SysTechObjCnt", 0, profile));
    const bool loaded = store->LoadFormulaIndex();
    store->SetBuiltinCount(stored);
    if (loaded && store->GetBuiltinCount() != stored)
        WritePrivateProfileString("System", "SysTechObjCnt", std::to_string(store->GetBuiltinCount()), profile);
    return true;
}
