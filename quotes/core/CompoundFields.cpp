/*
 * Holds the single compound-field store and converts its two files to and from memory. Association
 * records are copied byte for byte as packed 356-byte structs, and the block list is stored as
 * little-endian 32-bit ids. Lookups walk the association vector in order, and toggles edit the
 * block list and mark it dirty. AssignFieldIds numbers a record's fields against all records, so
 * fields of one name share one column id.
 */
#include "quotes/core/CompoundFields.h"

#include "market/Records.h"

#include <algorithm>
#include <cstring>

CompoundFieldStore& CompoundFields()
{
    // A function-local static, built on the first call; every accessor in this file works on this
    // one object.
    static CompoundFieldStore s_store;
    return s_store;
}

std::vector<CompoundFieldAssoc> ParseCompoundFields(const std::string& bytes)
{
    // The record count is rounded down, so 800 bytes give two records and the trailing 88 bytes
    // are dropped.
    std::vector<CompoundFieldAssoc> out(bytes.size() / sizeof(CompoundFieldAssoc));
    if (!out.empty())
        std::memcpy(out.data(), bytes.data(), out.size() * sizeof(CompoundFieldAssoc));
    for (CompoundFieldAssoc& a : out)
        for (CompoundField& f : a.aFields) {
            // the record has room for six values only
            f.bParams = std::min<BYTE>(f.bParams, 6);
            // Forcing the last formula byte to zero ensures the 9-byte name ends with a
            // terminator.
            f.szFormula[sizeof f.szFormula - 1] = 0;
        }
    return out;
}

int CompoundFieldParams(const CompoundField& f, float out[6])
{
    // The count is clamped again here, and out must hold six floats.
    const int n = std::min<int>(f.bParams, 6);
    std::memcpy(out, f.abParams, static_cast<std::size_t>(n) * sizeof(float));
    return n;
}

std::vector<DWORD> ParseCompoundBlockList(const std::string& bytes)
{
    // Ten bytes give two ids; the last two bytes are ignored.
    std::vector<DWORD> out(bytes.size() / 4);
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = ReadLe<DWORD>(reinterpret_cast<const BYTE*>(bytes.data()) + 4 * i);
    return out;
}

std::string CompoundBlockListBytes(const std::vector<DWORD>& ids)
{
    std::string out(ids.size() * 4, '\0');
    for (std::size_t i = 0; i < ids.size(); ++i)
        WriteLe<DWORD>(reinterpret_cast<BYTE*>(out.data()) + 4 * i, ids[i]);
    return out;
}

bool CompareAssocKey(const ReportRowKey& a, const BYTE* key7)
{
    return std::memcmp(a.abKey, key7, a.bMark == MARK_ALL ? 4 : 7) == 0;
}

const CompoundFieldAssoc* FindCompoundFieldRecord(const BYTE* key7)
{
    for (const CompoundFieldAssoc& a : CompoundFields().aFmFld)
        if (a.aKeys[0].abKey[0] && CompareAssocKey(a.aKeys[0], key7))
            return &a;
    return nullptr;
}

bool IsCompoundBlock(DWORD categoryId)
{
    return std::find(CompoundFields().aFmFldBlk.begin(), CompoundFields().aFmFldBlk.end(), categoryId) !=
           CompoundFields().aFmFldBlk.end();
}

bool ToggleCompoundBlock(DWORD categoryId)
{
    // The dirty flag is set on both add and remove.
    CompoundFields().bFmFldBlkDirty = true;
    const auto it = std::find(CompoundFields().aFmFldBlk.begin(), CompoundFields().aFmFldBlk.end(), categoryId);
    if (it != CompoundFields().aFmFldBlk.end()) {
        CompoundFields().aFmFldBlk.erase(it);
        return false;
    }
    CompoundFields().aFmFldBlk.push_back(categoryId);
    return true;
}

void AssignFieldIds(CompoundFieldAssoc& rec, const std::vector<CompoundFieldAssoc>& all)
{
    // Numbering continues past the highest id of any named field, so used ids 1 and 3 make the
    // next 4.
    WORD next = 1;
    for (const CompoundFieldAssoc& a : all)
        for (const CompoundField& f : a.aFields)
            if (f.szFormula[0] && f.wFieldId >= next)
                next = static_cast<WORD>(f.wFieldId + 1);
    for (CompoundField& f : rec.aFields) {
        if (!f.szFormula[0])
            break;
        WORD id = 0;
        // A record is skipped only when it is the very element of all. Names are compared over all
        // 16 bytes of the field.
        for (const CompoundFieldAssoc& a : all) {
            if (&a == &rec)
                continue;
            for (const CompoundField& o : a.aFields)
                if (!id && o.szFormula[0] && std::memcmp(o.szField, f.szField, sizeof f.szField) == 0)
                    id = o.wFieldId;
        }
        if (!id) {
            // a field of this record named as an earlier one of it shares that one's id
            for (const CompoundField* o = rec.aFields; o != &f && !id; ++o)
                if (std::memcmp(o->szField, f.szField, sizeof f.szField) == 0)
                    id = o->wFieldId;
        }
        // New names take ids in field order, so with next at 4, two new names get 4 and 5.
        f.wFieldId = id ? id : next++;
    }
}

std::string CompoundFieldsBytes(const std::vector<CompoundFieldAssoc>& all)
{
    std::string out(all.size() * sizeof(CompoundFieldAssoc), '\0');
    if (!all.empty())
        std::memcpy(out.data(), all.data(), out.size());
    return out;
}
