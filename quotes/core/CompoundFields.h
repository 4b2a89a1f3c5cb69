// Compound fields as the report list needs them: the association records ("FmFld.dat": contract A,
// up to three further contracts and five formula fields shown as extra columns), the list of
// categories whose pages show those columns ("FmFldBlk.dat"), and the key slot that the
// association dialog starts from.
#pragma once
#include "quotes/core/ReportRows.h"

#include <array>
#include <map>
#include <string>
#include <vector>

#pragma pack(push, 1)
struct CompoundField {
    char szFormula[9]; // formula name, shown as "公式ID"
    char szField[16];  // the formula's output shown, "字段名"
    BYTE bReserved;
    BYTE bParams;      // parameter count, at most 6
    BYTE abParams[24]; // one 4-byte value per parameter
    BYTE bDecimals;    // 255 not set
    WORD wFieldId;     // the column id; fields named alike share it
    BYTE abReserved[8];
};
struct CompoundFieldAssoc {
    ReportRowKey aKeys[4]; // contracts A..D; mark 255 on A: every contract of A's variety
    BYTE abReserved[6];
    CompoundField aFields[5]; // an empty name ends the list
};
#pragma pack(pop)
static_assert(sizeof(CompoundField) == 62);
static_assert(sizeof(CompoundFieldAssoc) == 356);

// The program's compound fields (GUI thread).
struct CompoundFieldStore {
    std::vector<CompoundFieldAssoc> aFmFld;
    // categories (menu block ids) whose report pages show the compound columns
    std::vector<DWORD> aFmFldBlk;
    bool bFmFldBlkDirty = false;
    // the key the association dialog opens with (the report list's current row)
    ReportRowKey CompoundFieldKey{};
    // the values each row's formula columns had last, by security: a column may read another's
    std::map<std::array<BYTE, 7>, std::array<double, 5>> aLastValues;
};
CompoundFieldStore& CompoundFields();

// The records of "FmFld.dat" (a cut last record is dropped; parameter counts above 6 are cut to 6).
std::vector<CompoundFieldAssoc> ParseCompoundFields(const std::string& bytes);
// "FmFldBlk.dat": u32 ids one after another (a cut last id is dropped), and back.
std::vector<DWORD> ParseCompoundBlockList(const std::string& bytes);
std::string CompoundBlockListBytes(const std::vector<DWORD>& ids);

// The parameter values stored with a field (at most 6), in the formula's order; their count.
int CompoundFieldParams(const CompoundField& f, float out[6]);

// Contract A of an association matches a key on 7 bytes, or on market and variety (4 bytes) when
// A stands for every contract of its variety.
bool CompareAssocKey(const ReportRowKey& a, const BYTE* key7);
// the first association whose contract A matches the key; null when none
const CompoundFieldAssoc* FindCompoundFieldRecord(const BYTE* key7);
// Gives each named field of rec its column id: the id of the first field of the same name in any
// other association, else the next id not in use (ids start at 1).
void AssignFieldIds(CompoundFieldAssoc& rec, const std::vector<CompoundFieldAssoc>& all);
// "FmFld.dat": the records one after another.
std::string CompoundFieldsBytes(const std::vector<CompoundFieldAssoc>& all);
// Adds the category to the shown list or takes it out; true when it is shown now.
bool ToggleCompoundBlock(DWORD categoryId);
bool IsCompoundBlock(DWORD categoryId);
