// The formula store's load of an index and content pair. Input: a little-endian u16 length of the
// index, the index bytes, then the content bytes. Every formula that loads is evaluated over a few
// bars; then a formula is saved and the store loaded again: each formula usable before is usable
// after, and nothing reads or writes outside its own blob.
#include "formula/FormulaEval.h"
#include "formula/FormulaStore.h"
#include "platform/core/FileIO.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The program directory of the run, removed when the run ends.
struct TempHome {
    std::string path;
    TempHome()
    {
        path = (std::filesystem::temp_directory_path() / "bvterm-store-fuzz-XXXXXX").string();
        if (!mkdtemp(path.data()))
            std::abort();
        path += "/";
    }
    ~TempHome()
    {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

const std::string& Home()
{
    static const TempHome home;
    return home.path;
}

// Whole files without waiting for the disk: the fuzzer's files are thrown away.
class FastOps : public CFormulaFileOps {
public:
    bool Write(const std::string& path, std::string_view bytes) override
    {
        std::ofstream out(MapPath(path), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return static_cast<bool>(out);
    }
};

void Evaluate(const CFormulaBlob& f)
{
    static const std::vector<BARRECORD> bars = [] {
        std::vector<BARRECORD> b;
        for (int i = 0; i < 12; ++i)
            b.push_back({1700000000 + 86400 * i, 1000 + i, 1100 + 3 * i, 950 - i, 1020 + 5 * i, 500 + i, 0});
        return b;
    }();
    CFormulaEval e;
    if (!e.Init(f.Data(), f.Size()))
        return;
    CFormulaLegData leg;
    e.SetLegData(0, leg);
    e.SetupLines("T", 0);
    e.SetBarCount(static_cast<int>(bars.size()));
    e.Calc(bars.data(), 0, static_cast<int>(bars.size()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::size_t n = std::min<std::size_t>(data[0] | (data[1] << 8), size - 2);
    const std::string dir = Home() + "former/";
    std::filesystem::remove_all(dir);
    MakeDirs(dir);
    auto ops = std::make_shared<FastOps>();
    if (!ops->Write(dir + "former.idx", std::string_view(reinterpret_cast<const char*>(data + 2), n)) ||
        !ops->Write(dir + "former.con", std::string_view(reinterpret_cast<const char*>(data + 2 + n), size - 2 - n)))
        std::abort();
    std::vector<bool> usable;
    bool saved = false;
    {
        CFormulaStore s(CFormulaStore::Paths::InProgramDir(Home()));
        s.SetFileOps(ops);
        s.LoadFormulaIndex();
        for (int i = 0; i < s.GetCount(); ++i) {
            usable.push_back(s.GetFormula(i) != nullptr);
            if (const CFormulaBlob* f = s.GetFormula(i))
                Evaluate(*f);
        }
        FORMULAEDIT e;
        e.strName = "FUZZNEW";
        e.strSource = "X:MA(CLOSE,5);";
        InitFormulaHeader(e.header);
        saved = s.SaveFormula(e, CFormulaStore::SAVE_SOURCE, nullptr) == 0;
    }
    if (!saved)
        return 0;
    CFormulaStore again(CFormulaStore::Paths::InProgramDir(Home()));
    again.LoadFormulaIndex();
    if (again.GetCount() < static_cast<int>(usable.size()))
        std::abort(); // no entry is lost
    for (std::size_t i = 0; i < usable.size(); ++i) {
        const CFormulaBlob* f = again.GetFormula(static_cast<int>(i));
        if (usable[i] && !f)
            std::abort(); // a formula that loaded is written back whole
        if (f)
            Evaluate(*f);
    }
    return 0;
}
