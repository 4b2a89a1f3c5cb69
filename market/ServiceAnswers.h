// The answers of the market-data station that belong to no page, by their wire type (the AskType at
// +0). The link hands each to the market-data service's token delivery: news texts, stock information
// and item texts go to the token their request carried at +4; the news titles the station pushes and
// the after-hours transfer's stream name no requester, and go to the subscriber that claimed their type
// (CMarketData::ClaimAnswers). The push, the notices, the heartbeat and the bounds of the page answers
// and of the library's own types are the other names the link's dispatch goes by.
#pragma once
#include "platform/core/WinTypes.h"

constexpr WORD NEWS_TITLES_PUSH = 0x0A01;  // titles pushed by the station (and the answer to the counter)
constexpr WORD NEWS_TITLES_FILL = 0x0A02;  // titles of a supplement the user asked for
constexpr WORD NEWS_TEXT = 0x0A04;         // a title's text, asked by its locators
constexpr WORD NEWS_TEXT_OLD = 0x6A08;     // a title's text, asked by its id (a title of another version)
constexpr WORD F10_ASK = 0x0B10;           // stock information files; the low four bits vary
constexpr WORD ITEM_TEXT_HISTORY = 0x0B40; // one item's text of a stock's history information
constexpr WORD ITEM_TEXT_NOW = 0x0B50;     // one item's text of a stock's current information
constexpr WORD TRANSFER_ASK = 0xDFFF;      // the after-hours transfer: its request and its stream
constexpr WORD STATION_NOTICE = 0x0C00;    // the station's notice for the user (and the user's notice to it)
constexpr WORD QUOTE_PUSH = 0x0500;        // the quote push, written into the real-time tables
constexpr WORD STATION_ALIVE = 0x0CE0;     // the station's heartbeat: nothing to take
constexpr WORD PAGE_ANSWER_LAST = 0x9000;  // the init tables and the page answers lie up to here
constexpr WORD LIBRARY_TYPES = 0xFF00;     // the library's own types lie from here up: never the link's

// a type of the stock-information family, which ignores the low four bits
constexpr bool IsStockInfoAnswer(WORD t) { return (t & 0xFFF0) == F10_ASK; }
// the item-text families, taken by the information viewer that asked
constexpr bool IsItemTextAnswer(WORD t) { return (t & 0xFFF0) == ITEM_TEXT_HISTORY || (t & 0xFFF0) == ITEM_TEXT_NOW; }
constexpr bool IsNewsTextAnswer(WORD t) { return t == NEWS_TEXT || t == NEWS_TEXT_OLD; }
