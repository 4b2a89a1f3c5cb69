// What the program hands to the desktop: a web address opened in the user's browser, and an
// external program started as a process of its own (no shell reads its path or arguments).
#pragma once
#include <string>

// false when the address is no web address or the desktop has nothing to open it with
bool OpenUrl(const std::string& url);
// An external program's command line opened as the shell's "open" does: "%DeskTop%path" in the
// user's desktop folder, "%any other keyword%path" in the user's programs folder, else in that of
// every user; any other line as it stands, in the folder of its program (the part before the last
// separator ahead of ".e" or ".E"). False when nothing there could be started or opened.
bool StartProgram(const std::string& commandLine);
