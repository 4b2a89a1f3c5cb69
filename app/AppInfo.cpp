#include "app/AppInfo.h"

// The client version the station compares with its own version words at login.
int ClientVersion() { return 415; }
