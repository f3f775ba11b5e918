// Whether a movie's video carries its pulldown in the stream: frames that
// tell the player to show one of their fields again (MPEG-2's
// repeat_first_field, H.264's pic_struct), so that coded frames of film at
// 24000/1001 play as 29.97 video.
#pragma once

#include "toolbox/types.h"

// True when any of the first frames of the movie's first video stream
// (decoded from its file) repeats a field; false when none does or the
// video cannot be decoded.
Boolean MovieVideoRepeatsFields(Movie theMovie);
