// Lexer and parser over arbitrary source bytes; a compiled formula must flatten into a blob that
// passes its own validation. The same bytes are also offered as a blob to the loader's checks.
#include "formula/FormulaParser.h"
#include "formula/FormulaRecord.h"

#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view src(reinterpret_cast<const char*>(data), size);
    CFormula f;
    // the first byte picks the formula kind so that leg prefixes are reached both ways
    BYTE kind = size > 0 && (data[0] & 1) ? 5 : 0;
    FORMULAHEADER& h = f.m_header;
    std::strcpy(h.aParams[0].szName, "N");
    std::strcpy(h.aParams[1].szName, "M");
    CFormulaCompileOwner owner;
    CFormulaParser parser;
    if (parser.Create(&f, src, &owner, kind)) {
        int r = parser.Parse();
        if (r == 0)
            r = parser.Cleanup();
        if (r == 0) {
            std::vector<BYTE> blob;
            if (!f.Flatten(blob))
                std::abort();
            CFormulaBlob view;
            if (!view.Attach(blob.data(), blob.size()))
                std::abort();
        }
    }
    std::vector<BYTE> raw(data, data + size);
    CFormulaBlob view;
    if (view.Attach(raw.data(), raw.size())) {
        for (int s = 0; s < view.StmtCount(); ++s)
            (void)view.Root(s)->wKind;
    }
    RelocateFormulaBlob(raw.data(), raw.size(), 12345);
    return 0;
}
