// Everything the movie utility library offers, for programs built on it.
#pragma once

#include "mvu_utils/mvu_utils.h"
#include "mvu_utils/nr_args.h"
#include "mvu_utils/nr_atoms.h"
#include "mvu_utils/nr_conversions.h"
#include "mvu_utils/nr_movie_tools.h"
#include "mvu_utils/nr_print.h"
#include "mvu_utils/nr_sequence.h"
#include "mvu_utils/rationalize.h"
#include "toolbox/atoms.h"
#include "toolbox/components.h"
#include "toolbox/qdraw_color.h"
#include "toolbox/toolbox.h"
