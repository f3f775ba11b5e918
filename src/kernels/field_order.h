// Which field of an interlaced frame comes first in time.
#pragma once

enum fieldorder : int {
    bottomfieldfirst = 0, // the odd lines (1, 3, ...) first: NTSC DV and most SD masters
    topfieldfirst = 1,    // the even lines (0, 2, ...) first
};
