// The explanation file of the insert-function dialog ("FmFunExplain.Cfg"): the explanation of
// function id n stands between "#Fun%05d{" and "#Fun%05d}". The file is written from the
// built-in functions' own table, so a function and its explanation cannot drift apart.
#pragma once

#include "platform/core/WinTypes.h"

#include <string>
#include <string_view>

// The whole file for the function table: one block per id, in id order, CRLF line ends.
std::string BuildFunctionExplainFile();
// The explanation of id in the file's text: after the opening tag and its line end up to the
// closing tag, at most 399 characters. Empty when a tag is missing or the closing tag stands
// before the opening one.
std::string FindFunctionExplain(std::string_view fileText, WORD id);
// Reads the file (UTF-8, or GBK when it is not valid UTF-8); empty when it cannot be read.
std::string ReadFunctionExplainFile(const std::string& path);
