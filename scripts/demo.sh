#!/usr/bin/env bash
# Sets up, builds and runs the main job on samples it makes itself: a short
# telecined movie (film frames at 24000/1001 through 3:2 pulldown, bottom
# field first, 720x486 '2vuy', with PCM sound) converted back to film frames;
# then the report run on an analysis file of a telecined cadence with a few
# cuts and a black head and tail. Ends with a short summary: frames in and
# out, the result code and where the files are.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh build
mkdir -p sample

# The movie: 5 s of film frames (moving test pattern over slowly turning
# colours, one black second at each end) telecined to 29.97 with a tone.
ffmpeg -nostdin -v error -y \
    -f lavfi -i "gradients=s=720x486:r=24000/1001:d=5:speed=0.03:nb_colors=3" \
    -f lavfi -i "testsrc2=s=720x486:r=24000/1001:d=5" \
    -f lavfi -i "sine=frequency=440:sample_rate=48000:duration=7" \
    -filter_complex "[1:v]format=gray,format=rgb24[t];[0:v]format=rgb24[g];\
[g][t]blend=all_mode=overlay:all_opacity=0.35,tpad=start_duration=1:stop_duration=1,\
telecine=first_field=bottom,setfield=bff[v]" \
    -map "[v]" -map 2:a -c:v rawvideo -pix_fmt uyvy422 -tag:v 2vuy -c:a pcm_s16le \
    -shortest sample/telecined.mov
(cd sample && rm -f film.mov film.mov.*.vtctxt && ../build/src/Cadenzo telecined.mov film.mov)

# 600 frames of a 3:2 cadence with cuts at frames 200 and 410 and a black
# head and tail.
scripts/sample-analysis.sh > sample/sample.tcvtxt
# The report run on it: only its summary and its two closing lines here.
# The cadence page beside it.
./build/src/Cadenzo --plot sample/sample.html sample/sample.tcvtxt > sample/sample.report.txt

# A short summary of what the demo made.
frames() {
    ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames,r_frame_rate \
        -of default=nw=1:nk=1 "$1" | tr '\n' ' ' | awk '{ print $2 " frames at " $1 " fps" }'
}
analysis=$(ls sample/film.mov.*.vtctxt)
code=${analysis#sample/film.mov.}; code=${code%.vtctxt}
echo
echo "== Summary"
echo "frames in:     $(frames sample/telecined.mov)  (sample/telecined.mov, 3:2 pulldown)"
echo "frames out:    $(frames sample/film.mov)  (sample/film.mov)"
case "$code" in
    0) meaning="the 3:2 cadence was found and the film frames rebuilt" ;;
    -1) meaning="no 3:2 cadence found, the movie kept as it is" ;;
    25) meaning="a 25-in-30 cadence, the movie kept as it is" ;;
    100) meaning="no steady stretch of 10 frames, the movie kept as it is" ;;
    *) meaning="an internal inconsistency, the movie kept as it is" ;;
esac
echo "result code:   $code ($meaning)"
echo "analysis file: $analysis"
echo "               its report: build/src/Cadenzo $analysis"
echo "generated analysis file sample/sample.tcvtxt (cuts at frames 200 and 410),"
echo "               its report in sample/sample.report.txt:"
grep -E '^(made|jitsumrat|content)' sample/sample.report.txt | sed 's/^/                 /'
echo "               its cadence page (open it in a browser): sample/sample.html"
