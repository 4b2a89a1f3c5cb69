// The stream routine news titles and texts travel under: the client descrambles what the station
// scrambled. One routine for both ends, so the two can never drift apart.
#pragma once
#include "platform/core/WinTypes.h"

#include <cstddef>

// Descrambles length bytes in place (0: up to the first NUL); a, b, c choose the key ("%.8ld" of
// a + 6b when c is 0, else of a + 8c). Blanks and the bytes that would come out as 0, 2, 3, 6 or
// 0x1C..0x20 stay as they are. -1 for a length above 200 (the buffer is left alone), else the length.
int DescrambleNewsText(char* buffer, long a, long b, long c, int length);

// The station's side: scrambles length bytes in place so that DescrambleNewsText gives them back.
// False when some byte cannot travel at its place of the key stream (the caller picks another
// key); the buffer is then left alone. Lengths above 200 are refused as well.
bool ScrambleNewsText(char* buffer, long a, long b, long c, int length);

// The text answers come in pieces of 200 bytes, piece k (from 1) keyed with c = k.
constexpr int NEWS_PIECE = 200;
void DescrambleNewsPieces(char* buffer, std::size_t length, long id, long type);
bool ScrambleNewsPieces(char* buffer, std::size_t length, long id, long type);
