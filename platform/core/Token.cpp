/*
 * Keeps one process-wide map from token to object pointer and kind under one mutex. Registration
 * takes the next counter value, skipping 0 and any token still live. Lookup checks the kind unless
 * Any is given, and release erases only when the kind matches.
 */
#include "platform/core/Token.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

namespace {
struct Entry {
    void* pObject;
    TokenKind kind;
};
std::mutex g_mtxTokens;
// A function-local static, so the map exists from the first call on, whichever file makes that
// call.
std::unordered_map<TOKEN32, Entry>& Table()
{
    static std::unordered_map<TOKEN32, Entry> table;
    return table;
}
TOKEN32 g_nNextToken = 1;
} // namespace

TOKEN32 TokenRegister(void* pObject, TokenKind kind)
{
    std::lock_guard<std::mutex> lock(g_mtxTokens);
    // 4 billion registrations in one run would be needed to wrap; never hand out 0 or a live token
    TOKEN32 token = g_nNextToken++;
    while (token == 0 || Table().count(token))
        token = g_nNextToken++;
    Table()[token] = Entry{pObject, kind};
    return token;
}

void* TokenLookup(TOKEN32 token, TokenKind kind)
{
    // Token 0 is never registered, so it is answered before taking the lock.
    if (token == 0)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_mtxTokens);
    auto it = Table().find(token);
    if (it == Table().end())
        return nullptr;
    if (kind != TokenKind::Any && it->second.kind != kind)
        return nullptr;
    return it->second.pObject;
}

void TokenRelease(TOKEN32 token, TokenKind kind)
{
    std::lock_guard<std::mutex> lock(g_mtxTokens);
    auto it = Table().find(token);
    if (it != Table().end() && (kind == TokenKind::Any || it->second.kind == kind))
        Table().erase(it);
}
