#include "scene/lyric_lines.h"

// The song's words in song order, one line per two-bar phrase: every window opens 4 s after
// the last one (3700 + 4000 i) and stays open 3.5 s. The texts are code page 1252 bytes, so
// the Scandinavian letters are written as escapes (0xF8 is o-slash, 0xE5 is a-ring); no line
// holds a '%', since printing treats the text as a format.
const LyricLine lyricLines[lyricLineCount] = {
    {"Zorbel, awake!", 3700, 7200},
    {"Wave at the tunnel", 7700, 11200},
    {"Quant ivemaxo, the rings roll on", 11700, 15200},
    {"S\xF8vnl\xF8s in the blue glow", 15700, 19200},
    {"Sink down, then fly away!", 19700, 23200},
    {"Tusen gnister, a thousand sparks!", 23700, 27200},
    {"Burn into the dark", 27700, 31200},
    {"Lights blink on", 31700, 35200},
    {"Round the tube we go, go!", 35700, 39200},
    {"Ivemaxo, hold on to my hand", 39700, 43200},
    {"Bl\xE5 lys, bl\xE5 natt", 43700, 47200},
    {"Swing the light, and let it go", 47700, 51200},
    {"Zorbel quant, \xE5 ja", 51700, 55200},
    {"Every ring a door to nowhere!", 55700, 59200},
    {"Faster, brighter, closer!", 59700, 63200},
    {"Ivemaxo, sing the song of the star", 63700, 67200},
    {"Hold on, the end is coming now", 67700, 71200},
    {"Fall apart, tunnel, be gone!", 71700, 75200},
};
