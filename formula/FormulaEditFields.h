// The editor's text fields that stand for header settings: the reference-line text ("#5 0 100" is a
// scale of five lines from 0 to 100; "20 80" two lines at 20 and 80) and the extra Y-axis dividers
// ("10 20"), read as the editor gathers its fields and written back as it loads them.
#pragma once

#include "formula/FormulaRecord.h"

#include <string>
#include <string_view>
#include <vector>

// Reads the reference-line text into the header: empty -> none; "#n a b" -> count n (0..7, else 0)
// with the scale a..b when n is not 0; else up to seven numbers (the count is the numbers read).
void ParseRefLineText(std::string_view text, FORMULAHEADER& h);
std::string FormatRefLineText(const FORMULAHEADER& h);
// Up to four numbers; the count is the numbers read.
void ParseDividerText(std::string_view text, FORMULAHEADER& h);
std::string FormatDividerText(const FORMULAHEADER& h);
// The blank-separated words of a line, as a "%s" scanner reads them one after another.
std::vector<std::string> FormulaFieldWords(std::string_view line);
// A value as "%g" shows it.
std::string FormulaNumberText(float v);
// Reads a number as the editor's fields take it; false when the text is not one.
bool ParseFormulaFieldNumber(std::string_view text, float& out);
