// The Windows and MFC names the program is written against, in one include.
#pragma once
#include "platform/WinTypes.h"
#include "platform/String.h"
#include "platform/Array.h"
#include "platform/File.h"
#include "platform/Time.h"
#include "platform/Sync.h"
#include "platform/Profile.h"
#include "platform/Codec.h"
#include "platform/FileIO.h"
#include "platform/Tick.h"
