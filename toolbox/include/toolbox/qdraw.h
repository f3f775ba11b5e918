// Graphics ports: the current port that drawing goes to. Offscreen worlds,
// pixel maps and pictures are declared beside these as the toolbox grows.
#pragma once

#include "toolbox/types.h"

struct GrafPortRecord;
using GrafPtr = GrafPortRecord *;
using CGrafPtr = GrafPtr;

CGrafPtr CreateNewPort(); // a new port, or nullptr when out of memory
void SetPort(GrafPtr port);
void GetPort(GrafPtr *port);
