// Stock-information answers as the station sends them: a complete answer (every item with its text)
// built from items, for the tests of the store and of saves cut short.
#pragma once
#include "comm/BvWire.h"
#include "market/StockInfoFiles.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace bvtest {

struct Item {
    DWORD date, time;
    std::string title, text;
};

inline InfoItem Raw(const Item& i, DWORD offset)
{
    InfoItem r{};
    r.dwDate = i.date;
    r.dwTime = i.time;
    std::snprintf(r.szTitle, sizeof r.szTitle, "%s", i.title.c_str());
    r.dwLength = static_cast<DWORD>(i.text.size());
    r.dwOffset = offset;
    return r;
}

inline std::string Head(WORD type, const BYTE* key, DWORD n, DWORD textLen)
{
    std::string p(F10_ANSWER_HEAD, '\0');
    bvwire::PutU16(&p[0], type);
    bvwire::PutU32(&p[4], 0x1234);
    bvwire::PutU16(&p[8], F10_TAG);
    std::memcpy(&p[10], key, 7);
    bvwire::PutU32(&p[17], n);
    bvwire::PutU32(&p[21], textLen);
    for (int i = 25; i < 72; ++i)
        p[static_cast<std::size_t>(i)] = static_cast<char>(i); // head bytes are stored as received
    return p;
}

inline std::string CompleteAnswer(const std::vector<Item>& items, const BYTE* key)
{
    std::string text, body;
    for (const Item& i : items) {
        const InfoItem r = Raw(i, static_cast<DWORD>(text.size()));
        body.append(reinterpret_cast<const char*>(&r), sizeof r);
        text += i.text;
    }
    return Head(0x0B11, key, static_cast<DWORD>(items.size()), static_cast<DWORD>(text.size())) + body + text;
}

} // namespace bvtest
