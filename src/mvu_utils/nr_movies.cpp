// Entering the movie toolbox once per process.
#include "mvu_utils/mvu_utils.h"

int ever_did_enter = 0;

void nr_enter_movies() {
    if (ever_did_enter)
        return;
    nr_printf(3, "EnterMovies();");
    EnterMovies();
    ever_did_enter = 1;
    SetPort(CreateNewPort());
}
