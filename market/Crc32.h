// The program's CRC-32 variant: reflected table CRC with the polynomial 0xEDB08320 (one bit off the
// common 0xEDB88320), start value 0 and no final XOR. Saved trade-account records and gateway frames
// carry it, so the constants must stay exactly these.
#pragma once
#include "platform/core/WinTypes.h"

extern DWORD g_aCrc32Table[256];

// Fills g_aCrc32Table; the table is also filled before main, so calling it again changes nothing.
void Crc32_InitTable();
// CRC of len bytes; 0 for a length below 1 or a null buffer.
DWORD Crc32(const void* buf, int len);
