// What the program hands to the desktop: a web address opened in the user's browser, and an
// external program started as a process of its own (no shell reads its path or arguments).
#pragma once
#include <string>

// false when the address is no web address or the desktop has nothing to open it with
bool OpenUrl(const std::string& url);
// the program at path (a leading "%DeskTop%" is the user's desktop folder); false when it cannot start
bool StartProgram(const std::string& path);
