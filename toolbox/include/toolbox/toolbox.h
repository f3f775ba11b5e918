// The whole movie toolbox stand-in.
#pragma once

#include "toolbox/types.h"
#include "toolbox/memory.h"
#include "toolbox/movies.h"
#include "toolbox/qdraw.h"
#include "toolbox/files.h"
#include "toolbox/image_description.h"
#include "toolbox/movie_edit.h"
#include "toolbox/movie_files.h"
#include "toolbox/movie_queries.h"
#include "toolbox/movie_timecode.h"
#include "toolbox/movie_field_repeats.h"
#include "toolbox/gworld.h"
#include "toolbox/pictures.h"
#include "toolbox/compression.h"
