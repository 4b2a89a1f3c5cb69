// 32-bit tokens for live objects (windows, views, menus, tags echoed by the server).
// Records and wire headers keep a token where a pointer used to be; a stale token finds nothing.
// Tokens are never reused within a run. Thread-safe; dereferencing the object found is the
// caller's business (GUI objects only on the GUI thread).
#pragma once
#include "platform/core/WinTypes.h"

enum class TokenKind : std::uint8_t { Any = 0, Window, Menu, View, Tag, Other };

// registers an object and returns its new token (never 0)
TOKEN32 TokenRegister(void* pObject, TokenKind kind = TokenKind::Other);
// the object, or nullptr when the token is 0, unknown, released or of another kind (Any matches all)
void* TokenLookup(TOKEN32 token, TokenKind kind = TokenKind::Any);
// forgets the token when it is of that kind (Any: whatever it is); later lookups find nothing
void TokenRelease(TOKEN32 token, TokenKind kind = TokenKind::Any);

template <class T>
T* TokenLookupAs(TOKEN32 token, TokenKind kind)
{
    return static_cast<T*>(TokenLookup(token, kind));
}
